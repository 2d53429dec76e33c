// Random sequences of changes to a record store with key indexes, a flat records view and a
// records view shown as a tree, against a plain model of the store. Listeners, filters and sort
// comparisons raise now and then; after every step the store must match the model, and the
// indexes, the rows and the tree must match the store. A failure names the seed and the step.
#include "ErrorText.h"
#include "StoreFixture.h"
#include "platform/rtl/TryFinally.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Column positions in the store built by StoreModel's constructor; they must follow the order
// given to MakeStore there.
constexpr int FId = 0, FP = 1, FV = 2;

// What the model knows of a record: its values (P 0 = none), its status and, once a change was
// logged, the values before it.
struct ModelRec {
    // Rec identifies the store's record. The model's vector order mirrors the store's row order,
    // which CheckStore compares row by row.
    TMemoryRecordEh* Rec;
    int Id, P, V;
    TUpdateStatus Status = usUnmodified;
    // Set only on the first edit under cached updates (see Edited); OldP and OldV are what a
    // revert or a cancel of the log restores.
    bool HasOld = false;
    int OldP = 0, OldV = 0;
};

// Parent 0 means no parent and is stored as Null; ById and Loop treat 0 as the end of a parent
// chain.
Variant PValue(int P) {
    return P ? Variant(P) : Null();
}

// Raises when armed, at the Nth call from arming.
struct Trap {
    // Calls left before raising; 0 means disarmed.
    int Countdown = 0;
    bool Fired = false;
    void Arm(int N) { Countdown = N; }
    void Hit(const char* What) {
        // Counts down only while armed. After Arm(3) the third Hit raises; later Hits do nothing
        // because Countdown is then 0. Fired stays set until the trap is reset.
        if (Countdown > 0 && --Countdown == 0) {
            Fired = true;
            throw Exception(QString::fromLatin1(What));
        }
    }
};

// Owns the store, two views, two listeners, five traps and the model. Step runs one random
// operation, works out whether an error was due, and then checks store, indexes, flat rows and
// tree against the model.
class StoreModel {
public:
    explicit StoreModel(unsigned Seed) : rng(Seed) {
        md = MakeStore({{"Id", ftInteger}, {"P", ftInteger}, {"V", ftInteger}});
        rl = md->RecordsList();
        // Id and V are unique keys and P is not, which is why adds, edits and reverts expect a
        // refusal when ById or VTaken finds a clash.
        for (const auto& [fields, unique] : {std::pair{"Id", true}, {"V", true}, {"P", false}}) {
            TMTIndexEh* idx = rl->Indexes()->Add();
            idx->SetFields(fields);
            idx->SetUnical(unique);
            idx->SetActive(true);
        }
        // Both views get the same filter and comparison, each hitting its trap before doing the
        // real work, so a trap can raise from inside a filter refresh or a sort.
        for (TRecordsViewEh* v : {&flat, &tree}) {
            v->SetMemTableData(md.get());
            v->OnFilterRecord = [this](TMemoryRecordEh* r, TMemRecViewEh*) {
                filterTrap.Hit("filter");
                return Passes(r->GetDataValue(FV, dvvValueEh).AsInteger());
            };
            v->OnCompareRecords = [this](TMemoryRecordEh* a, TMemoryRecordEh* b, TObject* list) {
                compareTrap.Hit("compare");
                return TRecordsViewEh::CompareRecordsByOrderBy(a, b, dynamic_cast<TOrderByList*>(list));
            };
        }
        tree.SetTreeViewKeyFieldName("Id");
        tree.SetTreeViewRefParentFieldName("P");
        tree.MemoryTreeList()->FullBuildCheck = true;
        // Every node starts expanded, which CheckTree's shown-rows walk relies on: it lists every
        // child of a shown node.
        tree.MemoryTreeList()->DefaultNodeExpanded = true;
        tree.SetViewAsTreeList(true);
        // Joins after the views: the views have answered a question before it refuses.
        storeListener.OnDataEvent = TRecordsListNotificatorDataEventEh::Callable(
            [this](TMemoryRecordEh*, int, TRecordsListNotification a) {
                (ChangeAlreadyMade(a) ? afterTrap : beforeTrap).Hit("store listener");
            });
        // A notification whose change is already made hits afterTrap and one asked before the
        // change hits beforeTrap, so only beforeTrap can refuse a change.
        storeListener.SetDataObject(md.get());
        viewListener.OnDataEvent = TRecordsListNotificatorDataEventEh::Callable(
            [this](TMemoryRecordEh*, int, TRecordsListNotification a) {
                // Only list-changed notifications of the flat view can raise here.
                if (a == rlnListChangedEh) viewTrap.Hit("view listener");
            });
        viewListener.SetDataObject(&flat);
    }
    // Disarms first so that detaching the listeners and views cannot set off a trap; the listeners
    // go before the views drop the store.
    ~StoreModel() {
        Disarm();
        storeListener.SetDataObject(nullptr);
        viewListener.SetDataObject(nullptr);
        flat.SetMemTableData(nullptr);
        tree.SetMemTableData(nullptr);
    }

    // One random step and the checks after it; false once a check failed.
    bool Step(int Number) {
        // Traps from the last step are cleared and a fresh random set is armed for this one.
        Disarm();
        ArmSome();
        rowsKept = false;
        // Taken before the step, so that only a loop this step brings in is reported.
        const bool hadLoop = DataHasLoop();
        std::string what;
        bool raised = false;
        {
            SCOPED_TRACE("step " + std::to_string(Number));
            // Only Exception is caught; any other type escapes and ends the test.
            try {
                RunOne();
            } catch (const Exception& e) {
                raised = true;
                what = " raised " + e.Message().toStdString();
            }
        }
        const bool trapped =
            filterTrap.Fired || compareTrap.Fired || afterTrap.Fired || viewTrap.Fired || beforeTrap.Fired;
        // A filter or a comparison that raised may leave rows and nodes out of order (but whole)
        // until the next full refresh; a sort it stopped leaves them as they were.
        if ((filterTrap.Fired || compareTrap.Fired) && !rowsKept) treeDirty = true;
        if (filterTrap.Fired) flatDirty = true;
        if (compareTrap.Fired && !rowsKept) flatUnordered = true;
        // Stops further raises while the Fired flags are still needed for the message below;
        // Disarm clears them before the checks.
        for (Trap* t : {&filterTrap, &compareTrap, &beforeTrap, &afterTrap, &viewTrap})
            t->Countdown = 0;
        SCOPED_TRACE("step " + std::to_string(Number) + ": " + lastOp + what);
        // A refusal the model foresaw, or any trap that fired, must surface as a raise; otherwise
        // the step must not raise at all.
        if (expectRefusal || trapped)
            EXPECT_TRUE(raised) << "an error was due: " << (expectRefusal ? "refusal " : "")
                                << (filterTrap.Fired ? "filter " : "")
                                << (compareTrap.Fired ? "compare " : "")
                                << (beforeTrap.Fired ? "before " : "") << (afterTrap.Fired ? "after " : "")
                                << (viewTrap.Fired ? "view listener" : "");
        else
            EXPECT_FALSE(raised) << "no error was due" << (treeDirty ? " (tree dirty)" : "") << TreeText();
        Disarm();
        Check();
        // Only a cancel of the log may bring back references that go round (it restores many
        // records at once, without the tree's question).
        if (!hadLoop && DataHasLoop() && lastOp != "cancel updates")
            ADD_FAILURE() << "a reference loop was let in";
        // Checks the whole test, so after the first failure every later Step returns false and the
        // seed loop stops.
        return !::testing::Test::HasFailure();
    }

private:
    // Seeded per StoreModel, so each seed replays the same operations.
    std::mt19937 rng;
    std::unique_ptr<TMemTableDataEh> md;
    TRecordsListEh* rl = nullptr;
    TRecordsViewEh flat, tree;
    TRecordsListNotificatorEh storeListener, viewListener;
    Trap filterTrap, compareTrap, beforeTrap, afterTrap, viewTrap;
    std::vector<ModelRec> model;
    // Mirrors the store's cached-updates setting; RunOne flips both together.
    bool cached = false;
    int filterMod = 0; // rows with V % filterMod == 0 are filtered out (0: none)
    // After a filter that raised the rows are only whole; after a comparison that raised they
    // are the right ones, perhaps out of order.
    bool flatDirty = false, flatUnordered = false, treeDirty = false;
    // Set by a step before it calls the store, and cleared by Added, Edited and Reverted once the
    // change is known to have been made despite a raise.
    bool expectRefusal = false;
    bool rowsKept = false; // a sort refused by its comparison left the rows and nodes as they were
    std::string lastOp;

    // Gives 0 to N - 1; callers pass positive N.
    int Rand(int N) { return std::uniform_int_distribution<int>(0, N - 1)(rng); }
    // The 0 check both means no filter and keeps V % 0 from being evaluated.
    bool Passes(int V) const { return filterMod == 0 || V % filterMod != 0; }

    void Disarm() {
        for (Trap* t : {&filterTrap, &compareTrap, &beforeTrap, &afterTrap, &viewTrap})
            *t = Trap();
    }
    // Each trap has its own odds and reach: the filter raises on one of its first six calls, the
    // comparison on one of its first twelve, and the view listener on its first list change.
    void ArmSome() {
        if (Rand(8) == 0) filterTrap.Arm(1 + Rand(6));
        if (Rand(8) == 0) compareTrap.Arm(1 + Rand(12));
        if (Rand(10) == 0) beforeTrap.Arm(1 + Rand(2));
        if (Rand(10) == 0) afterTrap.Arm(1 + Rand(3));
        if (Rand(10) == 0) viewTrap.Arm(1);
    }

    // Deleted records are skipped, so under cached updates a new record may reuse a deleted
    // record's Id.
    ModelRec* ById(int Id) {
        for (ModelRec& m : model)
            if (m.Status != usDeleted && m.Id == Id) return &m;
        return nullptr;
    }
    // Except leaves out the record being edited or reverted, so keeping its own V is no clash.
    bool VTaken(int V, const ModelRec* Except) const {
        for (const ModelRec& m : model)
            if (&m != Except && m.Status != usDeleted && m.V == V) return true;
        return false;
    }
    // Whether parent P for the record with key Id closes a loop through the shown records.
    bool Loop(int Id, int P) {
        std::set<int> seen;
        for (int x = P; x; x = ById(x) ? ById(x)->P : 0) {
            if (x == Id) return true;
            if (!seen.insert(x).second) return false; // a loop already in the data
        }
        return false;
    }
    bool DataHasLoop() {
        for (const ModelRec& m : model)
            if (m.Status != usDeleted && m.P && Loop(m.Id, m.P)) return true;
        return false;
    }
    // In one case of three, or when the model is empty, the parent is none (three times in four)
    // or a random Id that may name nothing. Otherwise it is the Id of a model record, possibly the
    // record itself or a deleted one.
    int RandomParent() {
        if (Rand(3) == 0 || model.empty()) return Rand(4) == 0 ? 1 + Rand(40) : 0;
        return model[size_t(Rand(int(model.size())))].Id;
    }
    // -1 when the record is not in the model; callers using the answer as an index expect it to be
    // found.
    int IndexOfRec(TMemoryRecordEh* r) const {
        for (size_t i = 0; i < model.size(); ++i)
            if (model[i].Rec == r) return int(i);
        return -1;
    }

    // Rand(100) picks the operation by range: below 25 add, 45 edit and post, 50 edit and cancel,
    // 60 delete, 66 revert, 70 toggle cached updates, 73 cancel the log, 76 merge, 84 sort, 91
    // filter, 95 rebuild the tree, and otherwise a full refresh.
    std::string RunOne() {
        expectRefusal = false;
        const int n = int(model.size());
        int kind = Rand(100);
        // The kinds from 25 to 69 pick a model record, which an empty model lacks, so they become
        // an add.
        if (n == 0 && kind >= 25 && kind < 70) kind = 0;
        // Most adds go at the end; for kinds below 8 with records present, the position is random
        // in 0 to n and an inner one means an insert.
        if (kind < 25) return AddStep(kind < 8 && n > 0 ? Rand(n + 1) : n);
        if (kind < 45) return EditStep(model[size_t(Rand(n))], true);
        if (kind < 50) return EditStep(model[size_t(Rand(n))], false);
        if (kind < 60) return DeleteStep(model[size_t(Rand(n))]);
        if (kind < 66) return RevertStep(model[size_t(Rand(n))]);
        if (kind < 70) {
            lastOp = "cached updates " + std::string(cached ? "off" : "on");
            cached = !cached;
            rl->SetCachedUpdates(cached);
            return "";
        }
        if (kind < 73) return CancelStep();
        if (kind < 76) return MergeStep();
        if (kind < 84) return SortStep();
        if (kind < 91) return FilterStep();
        if (kind < 95) return RebuildStep();
        return HealStep();
    }

    std::string AddStep(int Pos) {
        const int id = 1 + Rand(40), p = RandomParent(), v = Rand(60);
        lastOp = "add Id " + std::to_string(id) + " P " + std::to_string(p) + " V " + std::to_string(v) +
                 " at " + std::to_string(Pos);
        TMemoryRecordEh* r = rl->NewRecord();
        r->SetDataValue(FId, dvvValueEh, id);
        r->SetDataValue(FP, dvvValueEh, PValue(p));
        r->SetDataValue(FV, dvvValueEh, v);
        // A new record is refused when its Id or V is taken or its parent closes a loop.
        expectRefusal = ById(id) || VTaken(v, nullptr) || Loop(id, p);
        try {
            if (Pos == int(model.size()))
                rl->AddRecord(r);
            else
                rl->InsertRecord(Pos, r);
        } catch (...) {
            // A record the store never took is freed and the model stays as it was. If it is
            // attached, it got in although something raised afterwards, so the model records it
            // before rethrowing.
            if (!r->Attached()) {
                r->Cancel(); // frees the record nobody took
                throw;
            }
            Added(r, Pos, id, p, v);
            throw;
        }
        Added(r, Pos, id, p, v);
        return "";
    }
    void Added(TMemoryRecordEh* r, int Pos, int Id, int P, int V) {
        ModelRec m{r, Id, P, V};
        m.Status = cached ? usInserted : usUnmodified;
        model.insert(model.begin() + Pos, m);
        expectRefusal = false;
    }

    std::string EditStep(ModelRec& M, bool Post) {
        if (M.Status == usDeleted) return DeleteStep(M);
        // P and V each change with chance one half; an unchanged V raises no clash in the check
        // below.
        const int p = Rand(2) ? RandomParent() : M.P, v = Rand(2) ? Rand(60) : M.V;
        lastOp = std::string(Post ? "edit " : "edit and cancel ") + std::to_string(M.Id) + " to P " +
                 std::to_string(p) + " V " + std::to_string(v);
        TMemoryRecordEh* r = M.Rec;
        r->Edit();
        r->SetDataValue(FP, dvvValueEh, PValue(p));
        r->SetDataValue(FV, dvvValueEh, v);
        // The values are set and then dropped, so the model does not change.
        if (!Post) {
            r->Cancel();
            return "";
        }
        // A record whose references go round (a cancel brought them back) can only be changed
        // out of the loop.
        const bool refused = (v != M.V && VTaken(v, &M)) || Loop(M.Id, p);
        expectRefusal = refused;
        try {
            r->Post();
        } catch (...) {
            // Still in edit state after a raise means the post was refused and the edit is
            // dropped; otherwise the post went through and something raised after it.
            if (r->EditState() == resEditEh) {
                r->Cancel(); // refused: the edit is dropped
            } else {
                Edited(M, p, v);
            }
            throw;
        }
        Edited(M, p, v);
        return "";
    }
    // Under cached updates the first edit logs the values before it and marks the record modified;
    // later edits keep those first values, and an inserted record stays inserted.
    void Edited(ModelRec& M, int P, int V) {
        if (cached && M.Status == usUnmodified) {
            M.Status = usModified;
            M.HasOld = true;
            M.OldP = M.P;
            M.OldV = M.V;
        }
        M.P = P;
        M.V = V;
        expectRefusal = false;
    }

    std::string DeleteStep(ModelRec& M) {
        lastOp = "delete " + std::to_string(M.Id);
        if (M.Status == usDeleted) return RevertStep(M);
        TMemoryRecordEh* r = M.Rec;
        // Without cached updates, or for a record inserted under them, a delete removes it;
        // otherwise it stays in the store marked deleted.
        const bool persist = !cached || M.Status == usInserted;
        bool made = false;
        try {
            // made reports whether the deletion happened before anything raised, so the model
            // follows the store either way.
            rl->DeleteRecord(r->Index(), &made);
        } catch (...) {
            if (made) Deleted(r, persist);
            throw;
        }
        Deleted(r, persist);
        return "";
    }
    void Deleted(TMemoryRecordEh* r, bool Persist) {
        const int i = IndexOfRec(r);
        if (Persist) {
            model.erase(model.begin() + i);
        } else {
            model[size_t(i)].Status = usDeleted;
        }
    }

    std::string RevertStep(ModelRec& M) {
        lastOp = "revert " + std::to_string(M.Id);
        // Reverting an unmodified record is expected to change nothing and not raise.
        if (M.Status == usUnmodified) {
            rl->RevertRecord(M.Rec->Index());
            return "";
        }
        if (M.Status == usInserted) {
            TMemoryRecordEh* r = M.Rec;
            try {
                rl->RevertRecord(r->Index());
            } catch (...) {
                // Taken out unless the question before was refused.
                if (!beforeTrap.Fired) model.erase(model.begin() + IndexOfRec(r));
                throw;
            }
            model.erase(model.begin() + IndexOfRec(r));
            return "";
        }
        // A record with logged values goes back to them; a deleted record without them comes back
        // with its current values.
        const int p = M.HasOld ? M.OldP : M.P, v = M.HasOld ? M.OldV : M.V;
        const bool wasDeleted = M.Status == usDeleted;
        // Example: record 7 deleted under cached updates and a new live record given Id 7;
        // reverting the deleted one must be refused, because Id is unique.
        expectRefusal =
            (wasDeleted && ById(M.Id)) || ((wasDeleted || v != M.V) && VTaken(v, &M)) || Loop(M.Id, p);
        TMemoryRecordEh* r = M.Rec;
        try {
            rl->RevertRecord(r->Index());
        } catch (...) {
            // An unmodified status after the raise means the revert was made before something else
            // raised.
            if (r->UpdateStatus() == usUnmodified) Reverted(r, p, v);
            throw;
        }
        Reverted(r, p, v);
        return "";
    }
    void Reverted(TMemoryRecordEh* r, int P, int V) {
        ModelRec& m = model[size_t(IndexOfRec(r))];
        m.P = P;
        m.V = V;
        m.Status = usUnmodified;
        m.HasOld = false;
        expectRefusal = false;
    }

    // Builds the model after the cancel: inserted records vanish, and modified or deleted ones
    // come back with their old values, unmodified.
    std::string CancelStep() {
        lastOp = "cancel updates";
        // The values each record comes back with must keep the unique keys unique.
        std::map<int, int> ids, vs;
        std::vector<ModelRec> after;
        for (const ModelRec& m : model) {
            if (m.Status == usInserted) continue;
            ModelRec a = m;
            if (m.Status != usUnmodified && m.HasOld) {
                a.P = m.OldP;
                a.V = m.OldV;
            }
            a.Status = usUnmodified;
            a.HasOld = false;
            ++ids[a.Id];
            ++vs[a.V];
            after.push_back(a);
        }
        // Two restored records sharing an Id or a V would break a unique index, so the cancel is
        // expected to be refused.
        for (const auto& [k, c] : ids)
            expectRefusal = expectRefusal || c > 1;
        for (const auto& [k, c] : vs)
            expectRefusal = expectRefusal || c > 1;
        const bool refused = expectRefusal;
        try {
            rl->CancelUpdates();
        } catch (...) {
            // A refused cancel leaves the model as it was; any other raise came after the cancel
            // was made.
            if (!refused) model = after;
            throw;
        }
        model = after;
        return "";
    }

    std::string MergeStep() {
        lastOp = "merge the change log";
        // With the question before the merge unarmed, the model takes the merge as always made,
        // even when a later trap raises.
        beforeTrap = Trap(); // a refused merge of a deletion is another story
        std::vector<ModelRec> after;
        // Deleted records leave for good; the rest become unmodified with no old values.
        for (ModelRec m : model) {
            if (m.Status == usDeleted) continue;
            m.Status = usUnmodified;
            m.HasOld = false;
            after.push_back(m);
        }
        try {
            rl->MergeChangeLog();
        } catch (...) {
            model = after;
            throw;
        }
        model = after;
        return "";
    }

    std::string SortStep() {
        // The empty order turns sorting off; "P;V" sorts by two fields.
        static const char* const orders[] = {"", "V", "V DESC", "Id", "P;V"};
        const String order = QString::fromLatin1(orders[Rand(5)]);
        TRecordsViewEh* v = Rand(2) ? &flat : &tree;
        lastOp = std::string("sort the ") + (v == &flat ? "flat" : "tree") + " view by '" +
                 order.toStdString() + "'";
        const String old = v->SortOrder();
        try {
            v->SetSortOrder(order);
        } catch (...) {
            // A comparison that raised leaves the order as it was; a listener raised after it.
            const bool compared = compareTrap.Fired;
            // A raising comparison leaves the old order in place; any other raise came from a
            // listener after the new order was set.
            EXPECT_EQ(v->SortOrder(), compared ? old : order);
            rowsKept = compared;
            throw;
        }
        EXPECT_EQ(v->SortOrder(), order);
        // A sort that completed puts the flat rows in order again, whatever an earlier comparison
        // left.
        if (v == &flat) flatUnordered = false;
        return "";
    }

    std::string FilterStep() {
        static const int mods[] = {0, 2, 3, 5};
        filterMod = mods[Rand(4)];
        lastOp = "filter V % " + std::to_string(filterMod);
        TNoticeErrors errors;
        // Errors are collected, so the tree view is refreshed even when the flat one raised; Raise
        // then rethrows what was collected.
        for (TRecordsViewEh* v : {&flat, &tree})
            errors.Run([&] { v->RefreshFilteredRecsList(); });
        errors.Raise();
        // Only a refresh without a raising filter or comparison makes the flat rows exact again.
        if (!filterTrap.Fired && !compareTrap.Fired) flatDirty = flatUnordered = false;
        return "";
    }

    std::string RebuildStep() {
        lastOp = "tree off and on";
        TNoticeErrors errors;
        // Turning the tree off and on rebuilds it from the store; as in FilterStep, both calls run
        // whatever raises.
        errors.Run([&] { tree.SetViewAsTreeList(false); });
        errors.Run([&] { tree.SetViewAsTreeList(true); });
        errors.Raise();
        if (!filterTrap.Fired && !compareTrap.Fired) treeDirty = false;
        return "";
    }

    std::string HealStep() {
        lastOp = "refresh";
        // Nothing is armed, so this refresh cannot raise, and afterwards rows and tree must be
        // exact.
        Disarm();
        flat.RefreshFilteredRecsList();
        tree.SetViewAsTreeList(false);
        tree.SetViewAsTreeList(true);
        flatDirty = flatUnordered = treeDirty = false;
        return "";
    }

    // An indented dump of the tree, added to the failure message of a step that raised
    // unexpectedly.
    std::string TreeText() {
        std::string s;
        std::function<void(TMemRecViewEh*, int)> walk = [&](TMemRecViewEh* n, int depth) {
            for (int i = 0; i < n->NodesCount(); ++i) {
                TMemRecViewEh* c = n->Items(i);
                const ModelRec& m = model[size_t(IndexOfRec(c->Rec()))];
                s += "\n" + std::string(size_t(depth) * 2, ' ') + std::to_string(m.Id) + " (P " +
                     std::to_string(m.P) + ")";
                walk(c, depth + 1);
            }
        };
        walk(tree.MemoryTreeList()->Root(), 0);
        return s;
    }

    // --- checks ---------------------------------------------------------------------------

    bool InView(const ModelRec& m) const { return m.Status != usDeleted && Passes(m.V); }

    // The later checks look model records up by the store's rows, so they are skipped once the
    // store itself disagrees.
    void Check() {
        CheckStore();
        if (::testing::Test::HasFailure()) return;
        CheckIndexes();
        CheckFlat();
        CheckTree();
    }

    // An ASSERT here returns from this helper only; Check then sees the failure and stops.
    void CheckStore() {
        ASSERT_EQ(rl->Count(), int(model.size()));
        ASSERT_TRUE(rl->CheckConsistency());
        size_t logged = 0;
        for (int i = 0; i < rl->Count(); ++i) {
            const ModelRec& m = model[size_t(i)];
            TMemoryRecordEh* r = rl->Rec(i);
            ASSERT_EQ(r, m.Rec) << "row " << i;
            EXPECT_EQ(r->GetDataValue(FId, dvvValueEh), Variant(m.Id)) << "row " << i;
            EXPECT_TRUE(VariantsEqual(r->GetDataValue(FP, dvvValueEh), PValue(m.P))) << "row " << i;
            EXPECT_EQ(r->GetDataValue(FV, dvvValueEh), Variant(m.V)) << "row " << i;
            EXPECT_EQ(r->UpdateStatus(), m.Status) << "row " << i;
            // No record may be left in edit state by a refused post or a cancel.
            EXPECT_EQ(r->EditState(), resBrowseEh) << "row " << i;
            if (m.Status != usUnmodified) ++logged;
        }
        // Only non-null entries of DeltaList are counted; their number must equal the model's
        // records not unmodified.
        size_t log = 0;
        for (TMemoryRecordEh* r : rl->DeltaList())
            if (r) ++log;
        EXPECT_EQ(log, logged);
    }

    void CheckIndexes() {
        int live = 0;
        for (const ModelRec& m : model)
            if (m.Status != usDeleted) ++live;
        for (int i = 0; i < rl->Indexes()->Count(); ++i) {
            TMTIndexEh* idx = rl->Indexes()->Items(i);
            SCOPED_TRACE("index on " + idx->Fields().toStdString());
            // Deleted records are out of every index, so each index holds exactly the live
            // records.
            EXPECT_EQ(idx->Count(), live);
            EXPECT_TRUE(idx->CheckConsistency());
            const int field = rl->DataStruct()->FieldIndex(idx->Fields());
            for (const ModelRec& m : model) {
                if (m.Status == usDeleted) continue;
                std::vector<TMemoryRecordEh*> found;
                // The P index is not unique and may return other records too; the check is that
                // this record appears exactly once under its own value.
                idx->FillMatchedRecsList(m.Rec->GetDataValue(field, dvvValueEh), found);
                EXPECT_EQ(std::count(found.begin(), found.end(), m.Rec), 1) << "record " << m.Id;
            }
        }
    }

    static std::vector<int> Ids(const std::vector<TMemoryRecordEh*>& Recs) {
        std::vector<int> ids;
        for (TMemoryRecordEh* r : Recs)
            ids.push_back(r->GetDataValue(FId, dvvValueEh).AsInteger());
        return ids;
    }

    // The model's rows in an order: by the order's fields, equal ones in store order.
    std::vector<TMemoryRecordEh*> Ordered(std::vector<TMemoryRecordEh*> Recs, TRecordsViewEh& View) {
        TOrderByList* list = View.Sorted() ? View.OrderByList() : nullptr;
        // The input comes in model order and stable_sort keeps that order among equal keys, which
        // is store order.
        std::stable_sort(Recs.begin(), Recs.end(), [&](TMemoryRecordEh* a, TMemoryRecordEh* b) {
            return TRecordsViewEh::CompareRecordsByOrderBy(a, b, list) < 0;
        });
        return Recs;
    }

    void CheckFlat() {
        SCOPED_TRACE("flat view");
        std::vector<TMemoryRecordEh*> rows;
        for (int i = 0; i < flat.Count(); ++i)
            rows.push_back(flat.Rec(i));
        // Whatever raised: no row twice, none of a record the store lacks or shows as deleted.
        std::set<TMemoryRecordEh*> distinct(rows.begin(), rows.end());
        EXPECT_EQ(distinct.size(), rows.size());
        for (TMemoryRecordEh* r : rows) {
            const int i = IndexOfRec(r);
            ASSERT_GE(i, 0) << "a row of a record not in the store";
            EXPECT_NE(model[size_t(i)].Status, usDeleted);
        }
        if (flatDirty) return;
        std::vector<TMemoryRecordEh*> expected;
        for (const ModelRec& m : model)
            if (InView(m)) expected.push_back(m.Rec);
        std::vector<int> want = Ids(Ordered(expected, flat)), have = Ids(rows);
        // After a raising comparison only the set of rows is known, so both lists are compared
        // sorted; live Ids are unique, so nothing collapses.
        if (flatUnordered) {
            std::sort(want.begin(), want.end());
            std::sort(have.begin(), have.end());
        }
        EXPECT_EQ(have, want);
    }

    void CheckTree() {
        SCOPED_TRACE("tree view");
        TMemoryTreeListEh* t = tree.MemoryTreeList();
        // Every record not marked deleted has one node, at the level its place gives it.
        std::map<TMemoryRecordEh*, TMemRecViewEh*> nodes;
        // Depth-first with an explicit stack that carries each node's level; the root's children
        // are level 1.
        std::vector<std::pair<TMemRecViewEh*, int>> todo{{t->Root(), 0}};
        while (!todo.empty()) {
            auto [n, level] = todo.back();
            todo.pop_back();
            for (int i = 0; i < n->NodesCount(); ++i) {
                TMemRecViewEh* c = n->Items(i);
                EXPECT_EQ(c->NodeParent(), n);
                EXPECT_EQ(c->NodeLevel(), level + 1);
                ASSERT_TRUE(nodes.emplace(c->Rec(), c).second) << "a record with two nodes";
                todo.emplace_back(c, level + 1);
            }
        }
        size_t live = 0;
        for (const ModelRec& m : model) {
            if (m.Status == usDeleted) {
                EXPECT_EQ(nodes.count(m.Rec), 0u) << "a node of deleted record " << m.Id;
                continue;
            }
            ++live;
            ASSERT_EQ(nodes.count(m.Rec), 1u) << "no node for record " << m.Id;
            EXPECT_EQ(t->NodeOfRecord(m.Rec), nodes[m.Rec]) << "record " << m.Id;
        }
        EXPECT_EQ(nodes.size(), live) << "nodes of records the store lacks";
        // With a loop in the data its records cannot sit under their parents, and a dirty tree may
        // be out of order, so only the node checks above apply.
        if (treeDirty || DataHasLoop()) return;
        // Each record under the record its parent reference names (at the top when none), the
        // siblings in the view's order.
        std::map<TMemRecViewEh*, std::vector<TMemoryRecordEh*>> children;
        for (const ModelRec& m : model) {
            if (m.Status == usDeleted) continue;
            // A P naming no live record puts the record at the top level.
            const ModelRec* parent = m.P ? ById(m.P) : nullptr;
            TMemRecViewEh* pn = parent ? nodes[parent->Rec] : t->Root();
            EXPECT_EQ(nodes[m.Rec]->NodeParent(), pn) << "parent of record " << m.Id;
            children[pn].push_back(m.Rec);
        }
        for (auto& [pn, recs] : children) {
            const std::vector<TMemoryRecordEh*> order = Ordered(recs, tree);
            std::vector<TMemoryRecordEh*> actual;
            for (int i = 0; i < pn->NodesCount(); ++i)
                actual.push_back(pn->Items(i)->Rec());
            EXPECT_EQ(Ids(actual), Ids(order)) << "children order";
        }
        // The shown rows: every node in view or with a child shown, depth first.
        std::vector<TMemoryRecordEh*> shown;
        // Returns whether a node is shown: the root, a record in view, or one with a shown
        // descendant, so a filtered-out parent still shows above a child in view. Each node comes
        // before its children.
        std::function<bool(TMemRecViewEh*, std::vector<TMemoryRecordEh*>&)> walk =
            [&](TMemRecViewEh* n, std::vector<TMemoryRecordEh*>& out) {
                std::vector<TMemoryRecordEh*> below;
                bool any = false;
                for (int i = 0; i < n->NodesCount(); ++i)
                    any = walk(n->Items(i), below) || any;
                const bool self = n == t->Root() || any || InView(model[size_t(IndexOfRec(n->Rec()))]);
                if (!self) return false;
                if (n != t->Root()) out.push_back(n->Rec());
                out.insert(out.end(), below.begin(), below.end());
                return true;
            };
        walk(t->Root(), shown);
        std::vector<TMemoryRecordEh*> rows;
        for (int i = 0; i < tree.Count(); ++i)
            rows.push_back(tree.Rec(i));
        EXPECT_EQ(Ids(rows), Ids(shown)) << "shown rows";
    }
};

} // namespace

// Seeded and repeatable: a failure names the seed and the step; the steps before it lead there.
TEST(MemModel, StoreIndexesViewsAndTreeFollowTheModel) {
    // Kept alive for the whole test, across all seeds.
    ReportedErrors reported; // a second error of one step goes to the application's handler
    // Eight seeds of 300 steps each.
    for (unsigned seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        StoreModel m(seed);
        // The first failing step ends the whole test, because the steps after it would build on a
        // broken state.
        for (int step = 1; step <= 300; ++step)
            if (!m.Step(step)) return;
    }
}
