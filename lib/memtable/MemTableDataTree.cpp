// The record tree of a records view: one node per record, placed under the node of the record
// its parent-reference fields name.
#include "lib/memtable/MemTableDataEh.h"
#include "platform/rtl/TryFinally.h"

#include <algorithm>

namespace {
// Message of the exception UpdateParent raises when a record's new parent would be the record's
// own node or a node below it.
const char* const SReferenceLoop = "Reference-loop found";
}

// ---------------------------------------------------------------------------------------------
// TMemRecViewEh

TMemRecViewEh::~TMemRecViewEh() {
    // The owning tree is told before the node goes, so that its record map and its stack of
    // inserted nodes stop pointing at it.
    if (TMemoryTreeListEh* owner = NodeOwner()) owner->NodeDestroying(this);
}

// Null when the node's owner is not a TMemoryTreeListEh; then the destructor tells no one and
// SortByFields does nothing.
TMemoryTreeListEh* TMemRecViewEh::NodeOwner() const {
    return dynamic_cast<TMemoryTreeListEh*>(FOwner);
}

// Sorts this node's children by an order string that the view's parse callback turns into an
// order-by list. With no view or no parser it does nothing. The view's tree comparison is used
// when it is set, and otherwise the owner's CompareTreeNodes.
void TMemRecViewEh::SortByFields(const String& SortByStr) {
    TMemoryTreeListEh* owner = NodeOwner();
    TRecordsViewEh* view = owner ? owner->RecordsView() : nullptr;
    if (!view || !view->OnParseOrderByStr) return;
    // The parsed list is owned here and freed on every exit, including when the sort raises.
    std::unique_ptr<TOrderByList> list(view->OnParseOrderByStr(SortByStr));
    TCompareNodesEh compare = view->OnCompareTreeNode;
    if (!compare)
        compare = [owner](TBaseTreeNodeEh* a, TBaseTreeNodeEh* b, TObject* p) {
            return owner->CompareTreeNodes(a, b, p);
        };
    // The owner's visible lists are marked obsolete even when the sort raises, because the
    // children may already have moved.
    TryFinally([&] { SortChildren(list.get(), false, compare); },
               [&] { owner->VisibleItemsBecomeObsolete(); });
}

// ---------------------------------------------------------------------------------------------
// TMemoryTreeListEh

namespace {
// Order-by list whose field names resolve to field indexes of the view's store data; the result is
// -1 when there is no view or no store data.
class TMemoryTreeListOrderByList : public TOrderByList {
public:
    explicit TMemoryTreeListOrderByList(TMemoryTreeListEh* ATreeList) : FTreeList(ATreeList) {}
    int ResolveFieldIndex(const String& FieldName) override {
        TRecordsViewEh* v = FTreeList->RecordsView();
        TMemTableDataEh* md = v ? v->MemTableData() : nullptr;
        return md ? md->DataStruct()->FieldIndex(FieldName) : -1;
    }

private:
    TMemoryTreeListEh* FTreeList;
};
} // namespace

// The node factory makes TMemRecViewEh nodes, which is why nodes are cast to TMemRecViewEh
// everywhere below. The tree keeps its own order-by list, bound to this tree.
TMemoryTreeListEh::TMemoryTreeListEh(TRecordsViewEh* ARecordsViewEh)
    : TTreeListEh([] { return static_cast<TBaseTreeNodeEh*>(new TMemRecViewEh()); }),
      FOrderByList(std::make_unique<TMemoryTreeListOrderByList>(this)), FRecordsViewEh(ARecordsViewEh) {}

// The stack and the visible lists are emptied before the nodes are freed, so they hold no node
// pointers during the deletion. NodeDestroying erases map entries one by one as the nodes go, and
// the final clear drops whatever is left.
TMemoryTreeListEh::~TMemoryTreeListEh() {
    FInsertedNodeStack.clear();
    FVisibleExpandedItems.clear();
    FVisibleItems.clear();
    // The nodes go while this tree can still hear of them.
    delete FRoot;
    FRoot = nullptr;
    FNodeOfRec.clear();
}

String TMemoryTreeListEh::KeyFieldNames() const {
    return FRecordsViewEh ? FRecordsViewEh->TreeViewKeyFieldName() : String();
}

String TMemoryTreeListEh::ParentFieldNames() const {
    return FRecordsViewEh ? FRecordsViewEh->TreeViewRefParentFieldName() : String();
}

// If the node is anywhere on the inserted-node stack, the whole stack is dropped, because the path
// it records would no longer be whole.
void TMemoryTreeListEh::NodeDestroying(TMemRecViewEh* Node) {
    FVisibleItemsObsolete = true;
    if (std::find(FInsertedNodeStack.begin(), FInsertedNodeStack.end(), Node) != FInsertedNodeStack.end())
        FInsertedNodeStack.clear();
    if (TMemoryRecordEh* rec = Node->Rec()) {
        auto it = FNodeOfRec.find(rec);
        // The map entry is erased only when it still points at this node, so a newer node for the
        // same record stays mapped.
        if (it != FNodeOfRec.end() && it->second == Node) FNodeOfRec.erase(it);
    }
}

TMemRecViewEh* TMemoryTreeListEh::NodeOfRecord(TMemoryRecordEh* Rec) const {
    auto it = FNodeOfRec.find(Rec);
    return it == FNodeOfRec.end() ? nullptr : it->second;
}

// Null for a null record or when the view has no key fields; otherwise the record's values in
// those fields, which are compared with other records' parent references.
Variant TMemoryTreeListEh::KeyOf(TMemoryRecordEh* Rec) const {
    const auto& f = FRecordsViewEh->TreeViewKeyFields();
    if (!Rec || f.empty()) return Null();
    return Rec->GetDataIndexValues(f, dvvValueEh);
}

Variant TMemoryTreeListEh::ParentRefOf(TMemoryRecordEh* Rec) const {
    const auto& f = FRecordsViewEh->TreeViewRefParentFields();
    if (!Rec || f.empty()) return Null();
    return Rec->GetDataIndexValues(f, dvvValueEh);
}

// Null when no fields are named, the view has no store data, or the store has no active index on
// those fields. Callers then fall back to walking the tree.
TMTIndexEh* TMemoryTreeListEh::IndexFor(const String& Fields) const {
    if (Fields.isEmpty()) return nullptr;
    TMemTableDataEh* md = FRecordsViewEh->MemTableData();
    if (!md) return nullptr;
    TMTIndexEh* idx = md->RecordsList()->Indexes()->GetIndexForFields(Fields);
    return idx && idx->Active() ? idx : nullptr;
}

int TMemoryTreeListEh::CompareRecs(TMemoryRecordEh* R1, TMemoryRecordEh* R2) {
    return FRecordsViewEh->CompareRecords(R1, R2);
}

// Finds the parent node for a record that is being added, trying the cheapest lookup first.
// Records that arrive parent-first leave a path of nodes on FInsertedNodeStack. For example, with
// stack [A, B] and B a child of A, a new record whose reference is A's key matches the second
// entry: ReplaceTop is set and A is returned, so the new node replaces B on the stack as B's
// sibling. A reference to B's key returns B, and the new node is pushed on top.
TMemRecViewEh* TMemoryTreeListEh::FindParentForNew(TMemoryRecordEh* MemRecord, const String& KeyFieldNames,
                                                   const String& ParentFieldNames, bool& ReplaceTop) {
    const Variant ref = ParentRefOf(MemRecord);
    auto& st = FInsertedNodeStack;
    if (ref.IsNull() || ref.IsEmpty()) {
        // No parent reference: a top-level node, and the stack path starts again from it.
        st.clear();
        return nullptr;
    }
    // A stack with a single entry skips this path search and goes straight to the index or the
    // tree walk.
    if (st.size() >= 2) {
        if (VariantsEqual(KeyOf(st[st.size() - 2]->Rec()), ref)) {
            ReplaceTop = true;
            return st[st.size() - 2];
        }
        if (VariantsEqual(KeyOf(st.back()->Rec()), ref)) return st.back();
        // Both entries at the top were just checked and did not match, so they are popped
        // together. Every further entry that does not match is dropped too, which leaves the stack
        // ending at the parent that is found.
        st.pop_back();
        st.pop_back();
        while (!st.empty()) {
            if (VariantsEqual(KeyOf(st.back()->Rec()), ref)) return st.back();
            st.pop_back();
        }
    }
    if (TMTIndexEh* idx = IndexFor(KeyFieldNames)) {
        int recIndex = -1;
        // A key found in the index whose record has no node yet gives null, and AddChild then
        // places the record at the top level.
        if (idx->FindRecordIndexByKey(ref, recIndex)) return NodeOfRecord(idx->RecordsList()->Rec(recIndex));
        return nullptr;
    }
    // The full tree walk; it returns the root when no node has the key.
    return GetParentNodeAtKey(nullptr, KeyFieldNames, ParentFieldNames, MemRecord);
}

TMemRecViewEh* TMemoryTreeListEh::AddChildAtKey(const String& Name, const String& KeyFieldNames,
                                                const String& ParentFieldNames, TMemoryRecordEh* MemRecord) {
    // The record gets its node whatever a key lookup or a comparison raises on the way: placed
    // at the top when its parent could not be looked up, and the error raised once it is in.
    TNoticeErrors errors;
    TMemRecViewEh* parent = nullptr;
    bool replaceTop = false;
    errors.Run([&] { parent = FindParentForNew(MemRecord, KeyFieldNames, ParentFieldNames, replaceTop); });
    // Taken before AddChild, which gathers its own errors in the same object.
    const bool lookedUp = !errors.Failed();
    TMemRecViewEh* node = AddChild(Name, parent, MemRecord, errors);
    auto& st = FInsertedNodeStack;
    // AddChild puts the node under the root when its parent refused it, so the node may not sit
    // where the lookup pointed.
    if (!lookedUp || node->FParent != (parent ? parent : Root())) {
        // Not where the path of inserted nodes led: the path starts again from it.
        st.clear();
        replaceTop = false;
    }
    // Nodes added before this one that reference its key are moved under it. This is needed when
    // children arrive before their parent.
    if (FullBuildCheck) errors.Run([&] { TakeInChildren(node, KeyFieldNames, ParentFieldNames); });
    // After a sibling match the new node takes the place of its sibling on the stack; otherwise it
    // extends the path one level deeper.
    if (replaceTop && !st.empty())
        st.back() = node;
    else
        st.push_back(node);
    // The collected errors are raised only after the node is mapped and the stack is updated, so
    // the tree stays consistent for the caller.
    errors.Raise();
    return node;
}

// Moves under Node the existing nodes whose parent reference equals Node's key. It uses an index
// on the parent fields when one is active, and otherwise a tree walk that does not look inside a
// matching node's subtree.
void TMemoryTreeListEh::TakeInChildren(TMemRecViewEh* Node, const String& KeyFieldNames,
                                       const String& ParentFieldNames) {
    TMemoryRecordEh* rec = Node->Rec();
    std::vector<TMemRecViewEh*> children;
    if (TMTIndexEh* pidx = IndexFor(ParentFieldNames)) {
        std::vector<TMemoryRecordEh*> recs;
        pidx->FillMatchedRecsList(KeyOf(rec), recs);
        for (TMemoryRecordEh* r : recs)
            if (TMemRecViewEh* n = NodeOfRecord(r)) children.push_back(n);
    } else {
        GetChildNodesForKey(nullptr, KeyFieldNames, ParentFieldNames, rec, children);
    }
    // Sorting by record index makes the children arrive in record order, so an unsorted tree keeps
    // them in the order of the records list.
    std::sort(children.begin(), children.end(),
              [](TMemRecViewEh* a, TMemRecViewEh* b) { return a->Rec()->Index() < b->Rec()->Index(); });
    for (TMemRecViewEh* c : children) {
        // A child that is the node's own ancestor (the records' references go round in a loop)
        // stays where it is: the tree never holds a loop.
        if (c == Node || c->FParent == Node || Node->IsInSubtreeOf(c)) continue;
        // In a sorted tree each goes to its sorted place, as a child added later would.
        const int pos = Sorted() ? GetIndexForNode(c->Rec(), Node) : -1;
        // A position past the last child, or -1 from an unsorted tree, means the child is
        // appended.
        if (pos >= 0 && pos < Node->GetCount())
            MoveTo(c, Node->FItems[size_t(pos)], naInsertEh, true);
        else
            MoveTo(c, Node, naAddChildEh, true);
    }
}

// Same as the overload below, but any error gathered on the way is raised once the node is in the
// tree.
TMemRecViewEh* TMemoryTreeListEh::AddChild(const String& Name, TMemRecViewEh* Parent,
                                           TMemoryRecordEh* MemRecord) {
    TNoticeErrors errors;
    TMemRecViewEh* node = AddChild(Name, Parent, MemRecord, errors);
    errors.Raise();
    return node;
}

TMemRecViewEh* TMemoryTreeListEh::AddChild(const String& Name, TMemRecViewEh* Parent,
                                           TMemoryRecordEh* MemRecord, TNoticeErrors& Errors) {
    if (!Parent) Parent = Root();
    TMemRecViewEh* node = nullptr;
    // The base tree may raise here instead of adding the node; the error is kept and the node is
    // then placed at the top.
    Errors.Run([&] { node = static_cast<TMemRecViewEh*>(TTreeListEh::AddChild(Name, Parent, MemRecord)); });
    if (!node) {
        // Refused under its parent (the tree would grow too deep): the node stands at the top.
        Parent = Root();
        node = static_cast<TMemRecViewEh*>(TTreeListEh::AddChild(Name, Parent, MemRecord));
    }
    // Overwrites any earlier entry for the record, so lookups by record find the newest node.
    FNodeOfRec[MemRecord] = node;
    FVisibleItemsObsolete = true;
    // A comparison that raises leaves the node last among its siblings.
    Errors.Run([&] { PlaceAmongSiblings(node, Parent, MemRecord); });
    Errors.Run([&] { node->WriteExpanded(DefaultNodeExpanded); });
    node->FHasVisibleChildren = DefaultNodeHasChildren;
    return node;
}

// The new node has just been appended as the last child of Parent. In an unsorted tree it moves
// back so that the siblings stay in record-index order. For example, with siblings at indexes 2, 5
// and 9 and a new record at 6, the scan stops at 5 and the node goes before 9. In a sorted tree a
// binary search puts it after every sibling that compares equal to it.
void TMemoryTreeListEh::PlaceAmongSiblings(TMemRecViewEh* Node, TMemRecViewEh* Parent,
                                           TMemoryRecordEh* MemRecord) {
    const bool sorted = Sorted();
    TRecordsListEh* rl = MemRecord->RecordsList();
    // A record that is last in its records list already belongs at the end, so the unsorted scan
    // is skipped. A record with no records list is never treated as last.
    const bool lastRecord = rl && MemRecord->Index() == rl->Count() - 1;
    const int last = Parent->GetCount() - 1; // the new node's position
    if (!lastRecord && !sorted && last > 0) {
        auto recOf = [Parent](int i) {
            return static_cast<TMemRecViewEh*>(Parent->FItems[size_t(i)])->Rec();
        };
        if (recOf(last - 1)->Index() > MemRecord->Index()) {
            int i = last - 1;
            while (i >= 0 && recOf(i)->Index() > MemRecord->Index())
                --i;
            MoveTo(Node, Parent->FItems[size_t(i + 1)], naInsertEh, true);
        }
    }
    if (sorted && last > 0) {
        auto child = [Parent](int i) {
            return static_cast<TMemRecViewEh*>(Parent->FItems[size_t(i)])->Rec();
        };
        int pos;
        // Worked example: siblings comparing as 1, 3, 3, 7 and a new 3 give last=4. The search
        // goes lo=0, hi=3; then m=1 makes lo=1; then m=2 makes lo=2. It stops with pos=3, so the
        // new node goes before the 7.
        if (CompareRecs(child(0), MemRecord) > 0)
            pos = 0;
        else if (CompareRecs(child(last - 1), MemRecord) <= 0)
            pos = last;
        else {
            int lo = 0, hi = last - 1;
            // Invariant: child(lo) <= rec < child(hi).
            while (hi - lo > 1) {
                const int m = (lo + hi) / 2;
                if (CompareRecs(child(m), MemRecord) <= 0)
                    lo = m;
                else
                    hi = m;
            }
            pos = hi;
        }
        // pos equal to last means the node is already in its place at the end.
        if (pos < last) MoveTo(Node, Parent->FItems[size_t(pos)], naInsertEh, true);
    }
}

// Gives the position a record would take among ParentNode's children. An unsorted tree returns -1
// for "append": there are no children, or the last child has a smaller record index. Otherwise it
// returns the first child whose index is not smaller than the record's. A sorted tree returns
// 0..n, placing the record after the children that compare equal to it.
int TMemoryTreeListEh::GetIndexForNode(TMemoryRecordEh* Rec, TMemRecViewEh* ParentNode) {
    if (!ParentNode) ParentNode = Root();
    const int n = ParentNode->GetCount();
    auto recOf = [ParentNode](int i) {
        return static_cast<TMemRecViewEh*>(ParentNode->FItems[size_t(i)])->Rec();
    };
    if (!Sorted()) {
        if (n == 0 || recOf(n - 1)->Index() < Rec->Index()) return -1;
        int i = n - 1;
        while (i >= 0 && recOf(i)->Index() >= Rec->Index())
            --i;
        return i + 1;
    }
    if (n == 0 || CompareRecs(recOf(0), Rec) > 0) return 0;
    if (CompareRecs(recOf(n - 1), Rec) <= 0) return n;
    int lo = 0, hi = n - 1;
    while (hi - lo > 1) {
        const int m = (lo + hi) / 2;
        if (CompareRecs(recOf(m), Rec) <= 0)
            lo = m;
        else
            hi = m;
    }
    return hi;
}

// Moves a node under the node its record's parent reference now names, keeping sorted order.
TMemRecViewEh* TMemoryTreeListEh::UpdateParent(TMemRecViewEh* Node, const String& KeyFieldNames,
                                               const String& ParentFieldNames, TMemoryRecordEh* MemRecord,
                                               bool ReIndex) {
    // A parent lookup that finds no node places the record at the top level.
    TMemRecViewEh* p = GetParentNodeAtKey(nullptr, KeyFieldNames, ParentFieldNames, MemRecord);
    if (!p) p = Root();
    // Raised before anything moves, so the tree is left unchanged.
    if (p == Node || p->IsInSubtreeOf(Node)) throw Exception(QString::fromLatin1(SReferenceLoop));
    // With the parent unchanged, an unsorted tree keeps the node where it is, and a sorted tree
    // places it again in case its sort fields changed.
    if (p == Node->FParent) {
        if (Sorted()) {
            const int oldIndex = int(std::find(p->FItems.begin(), p->FItems.end(), Node) - p->FItems.begin());
            // Taken out first so the search neither compares the record with its own node nor
            // counts that node among the positions. oldIndex, read before the removal, is the slot
            // that puts the node back where it was.
            ExtractNode(Node, true);
            int pos = 0;
            try {
                pos = GetIndexForNode(MemRecord, p);
            } catch (...) {
                // A comparison that raises leaves the node where it stood.
                if (oldIndex >= p->GetCount())
                    AttachNode(Node, p, naAddChildEh, ReIndex);
                else
                    AttachNode(Node, p->FItems[size_t(oldIndex)], naInsertEh, ReIndex);
                throw;
            }
            if (pos >= p->GetCount())
                AttachNode(Node, p, naAddChildEh, ReIndex);
            else
                AttachNode(Node, p->FItems[size_t(pos)], naInsertEh, ReIndex);
            // The visible lists only go stale when the node actually changed places.
            if (pos != oldIndex) FVisibleItemsObsolete = true;
        }
        return p;
    }
    const int pos = GetIndexForNode(MemRecord, p);
    if (pos < 0 || pos >= p->GetCount())
        MoveTo(Node, p, naAddChildEh, ReIndex);
    else
        MoveTo(Node, p->FItems[size_t(pos)], naInsertEh, ReIndex);
    FVisibleItemsObsolete = true;
    return p;
}

// Recomputes a node's visibility. A node with children counted as visible stays visible; otherwise
// the view's record filter decides. With IsUpdateParent the walk goes up only while a parent's
// visibility differs from its child's, and it never evaluates the root.
void TMemoryTreeListEh::UpdateNodeState(TMemRecViewEh* Node, bool IsUpdateParent) {
    while (Node) {
        FVisibleItemsObsolete = true;
        if (Node == Root()) return;
        const bool visible = Node->GetHasVisibleChildren() && Node->GetCount() > 0
                                 ? true
                                 : FRecordsViewEh->IsRecordInView(Node->Rec(), -1, Node);
        Node->SetVisible(visible);
        if (FRecordsViewEh->OnCalcLookupBuffer) FRecordsViewEh->OnCalcLookupBuffer(Node->Rec(), Node);
        TMemRecViewEh* parent = Node->NodeParent();
        if (!IsUpdateParent || !parent || parent == Root() || parent->FVisible == Node->FVisible) return;
        Node = parent;
    }
}

// Goes through the children before their parent, so each node is evaluated after the nodes below
// it have their state.
void TMemoryTreeListEh::UpdateNodesState(TMemRecViewEh* Parent) {
    if (!Parent) Parent = Root();
    for (int i = 0; i < Parent->GetCount(); ++i) {
        auto* child = static_cast<TMemRecViewEh*>(Parent->FItems[size_t(i)]);
        UpdateNodesState(child);
        UpdateNodeState(child, false);
    }
}

// A hidden node is skipped together with its subtree. A visible node whose children are not
// counted as visible, or that has no children, has its whole subtree shown.
void TMemoryTreeListEh::ShowChildrenOfVisibleNodes(TMemRecViewEh* Node) {
    if (!Node) Node = Root();
    for (int i = 0; i < Node->GetCount(); ++i) {
        auto* child = static_cast<TMemRecViewEh*>(Node->FItems[size_t(i)]);
        if (!child->FVisible) continue;
        if (!child->GetHasVisibleChildren() || child->GetCount() == 0)
            SetChildrenVisible(child, true, true);
        else
            ShowChildrenOfVisibleNodes(child);
    }
}

// Only the descendants change; Node itself keeps its own visibility.
void TMemoryTreeListEh::SetChildrenVisible(TMemRecViewEh* Node, bool Value, bool Recurse) {
    if (!Node) Node = Root();
    for (int i = 0; i < Node->GetCount(); ++i) {
        auto* child = static_cast<TMemRecViewEh*>(Node->FItems[size_t(i)]);
        child->SetVisible(Value);
        if (Recurse) SetChildrenVisible(child, Value, true);
    }
    FVisibleItemsObsolete = true;
}

// Rebuilds both flat lists: one walk passes true to GetNextVisible and fills the expanded list,
// the other passes false and fills the accountable list. The getters below rebuild only when
// something has marked the lists obsolete.
void TMemoryTreeListEh::BuildVisibleItems() {
    FVisibleExpandedItems.clear();
    FVisibleItems.clear();
    for (TBaseTreeNodeEh* n = GetFirstVisible(); n; n = GetNextVisible(n, true))
        FVisibleExpandedItems.push_back(static_cast<TMemRecViewEh*>(n));
    for (TBaseTreeNodeEh* n = GetFirstVisible(); n; n = GetNextVisible(n, false))
        FVisibleItems.push_back(static_cast<TMemRecViewEh*>(n));
    FVisibleItemsObsolete = false;
}

// Null for an index out of range, after rebuilding the lists if they were stale.
TMemRecViewEh* TMemoryTreeListEh::GetVisibleExpandedItem(int Index) {
    if (FVisibleItemsObsolete) BuildVisibleItems();
    if (Index < 0 || Index >= int(FVisibleExpandedItems.size())) return nullptr;
    return FVisibleExpandedItems[size_t(Index)];
}

TMemRecViewEh* TMemoryTreeListEh::GetAccountableItem(int Index) {
    if (FVisibleItemsObsolete) BuildVisibleItems();
    if (Index < 0 || Index >= int(FVisibleItems.size())) return nullptr;
    return FVisibleItems[size_t(Index)];
}

int TMemoryTreeListEh::GetVisibleExpandedCount() {
    if (FVisibleItemsObsolete) BuildVisibleItems();
    return int(FVisibleExpandedItems.size());
}

int TMemoryTreeListEh::GetAccountableCount() {
    if (FVisibleItemsObsolete) BuildVisibleItems();
    return int(FVisibleItems.size());
}

// A search from the top uses the record map in one lookup; a search from any other node is left to
// the base tree's search of that subtree.
TMemRecViewEh* TMemoryTreeListEh::GetNode(TMemRecViewEh* StartNode, TMemoryRecordEh* MemRecord) {
    if (!StartNode || StartNode == Root()) return NodeOfRecord(MemRecord);
    return static_cast<TMemRecViewEh*>(TTreeListEh::GetNode(StartNode, MemRecord));
}

// A recursive pre-order search of StartNode's descendants, returning the first node whose field
// values equal Value. StartNode itself is not tested.
TMemRecViewEh* TMemoryTreeListEh::GetNodeAtValue(TMemRecViewEh* StartNode, const String& FieldNames,
                                                 const Variant& Value) {
    if (!StartNode) StartNode = Root();
    for (TBaseTreeNodeEh* c : StartNode->FItems) {
        auto* child = static_cast<TMemRecViewEh*>(c);
        if (VariantsEqual(child->Rec()->GetDataValues(FieldNames, dvvValueEh), Value)) return child;
        if (TMemRecViewEh* n = GetNodeAtValue(child, FieldNames, Value)) return n;
    }
    return nullptr;
}

// Returns the root when the record has no parent reference, or when the index does not hold the
// referenced key. A key found in the index whose record has no node gives null. The index is only
// used for searches from the top, since it covers the whole store and not one subtree.
TMemRecViewEh* TMemoryTreeListEh::GetParentNodeAtKey(TMemRecViewEh* StartNode, const String& KeyFieldNames,
                                                     const String& ParentFieldNames,
                                                     TMemoryRecordEh* MemRecord) {
    if (!StartNode) StartNode = Root();
    const Variant ref = ParentRefOf(MemRecord);
    if (ref.IsNull() || ref.IsEmpty()) return Root();
    if (StartNode == Root()) {
        if (TMTIndexEh* idx = IndexFor(KeyFieldNames)) {
            int recIndex = -1;
            if (!idx->FindRecordIndexByKey(ref, recIndex)) return Root();
            return NodeOfRecord(idx->RecordsList()->Rec(recIndex));
        }
    }
    return GetParentNodeAtKeyValue(StartNode, KeyFieldNames, ParentFieldNames, ref);
}

// Children are pushed in reverse so that the first child is taken first, giving the same pre-order
// as a recursive search. The field-name parameters are not used.
TMemRecViewEh* TMemoryTreeListEh::GetParentNodeAtKeyValue(TMemRecViewEh* StartNode,
                                                          const String& KeyFieldNames,
                                                          const String& ParentFieldNames,
                                                          const Variant& RefKeyValue) {
    if (!StartNode) StartNode = Root();
    // Iterative depth-first walk: deep trees must not exhaust the stack.
    std::vector<TBaseTreeNodeEh*> todo(StartNode->FItems.rbegin(), StartNode->FItems.rend());
    while (!todo.empty()) {
        auto* c = static_cast<TMemRecViewEh*>(todo.back());
        todo.pop_back();
        if (VariantsEqual(KeyOf(c->Rec()), RefKeyValue)) return c;
        todo.insert(todo.end(), c->FItems.rbegin(), c->FItems.rend());
    }
    (void)KeyFieldNames;
    (void)ParentFieldNames;
    return Root();
}

// Unlike GetParentNodeAtKey, a key missing from the index gives null here, while the tree walk
// still gives the root. CheckReferenceLoop stops on either.
TMemRecViewEh* TMemoryTreeListEh::GetParentNodeForRefValue(const Variant& RefValue) {
    TRecordsViewEh* v = FRecordsViewEh;
    if (TMTIndexEh* idx = IndexFor(v->TreeViewKeyFieldName())) {
        int recIndex = -1;
        if (!idx->FindRecordIndexByKey(RefValue, recIndex)) return nullptr;
        return NodeOfRecord(idx->RecordsList()->Rec(recIndex));
    }
    return GetParentNodeAtKeyValue(nullptr, v->TreeViewKeyFieldName(), v->TreeViewRefParentFieldName(),
                                   RefValue);
}

// Null whenever the inserted-node stack is empty; otherwise a lookup by the record's parent
// reference through the index or the tree.
TMemRecViewEh* TMemoryTreeListEh::GetParentNodeForRec(TMemoryRecordEh* MemRecord) {
    if (FInsertedNodeStack.empty()) return nullptr;
    TRecordsViewEh* v = FRecordsViewEh;
    if (TMTIndexEh* idx = IndexFor(v->TreeViewKeyFieldName())) {
        int recIndex = -1;
        if (!idx->FindRecordIndexByKey(ParentRefOf(MemRecord), recIndex)) return nullptr;
        return NodeOfRecord(idx->RecordsList()->Rec(recIndex));
    }
    return GetParentNodeAtKey(nullptr, v->TreeViewKeyFieldName(), v->TreeViewRefParentFieldName(), MemRecord);
}

// Gathers the nodes whose parent reference equals the record's key. It does not descend into a
// matching node, so only the highest matches are gathered. A record with no key gathers nothing.
void TMemoryTreeListEh::GetChildNodesForKey(TMemRecViewEh* StartNode, const String& KeyFieldNames,
                                            const String& ParentFieldNames, TMemoryRecordEh* MemRecord,
                                            std::vector<TMemRecViewEh*>& ChildList) {
    if (!StartNode) StartNode = Root();
    const Variant key = KeyOf(MemRecord);
    if (key.IsNull() || key.IsEmpty()) return;
    std::vector<TBaseTreeNodeEh*> todo(StartNode->FItems.rbegin(), StartNode->FItems.rend());
    while (!todo.empty()) {
        auto* c = static_cast<TMemRecViewEh*>(todo.back());
        todo.pop_back();
        if (VariantsEqual(ParentRefOf(c->Rec()), key)) {
            ChildList.push_back(c);
            continue;
        }
        todo.insert(todo.end(), c->FItems.rbegin(), c->FItems.rend());
    }
    (void)KeyFieldNames;
    (void)ParentFieldNames;
}

// Appends in pre-order and never clears List, so repeated calls accumulate records.
void TMemoryTreeListEh::GetRecordsList(std::vector<TMemoryRecordEh*>& List, TMemRecViewEh* Node,
                                       bool ARecurse) {
    if (!Node) Node = Root();
    for (TBaseTreeNodeEh* c : Node->FItems) {
        auto* child = static_cast<TMemRecViewEh*>(c);
        List.push_back(child->Rec());
        if (ARecurse) GetRecordsList(List, child, true);
    }
}

// True when giving the record NewRefValue (or its current reference when NewRefValue is empty) as
// its parent would make the references go round. For example, a record with key 5 given reference
// 5 returns true at once.
bool TMemoryTreeListEh::CheckReferenceLoop(TMemoryRecordEh* MemRecord, const Variant& NewRefValue) {
    const Variant ref = NewRefValue.IsEmpty() ? ParentRefOf(MemRecord) : NewRefValue;
    if (ref.IsNull() || ref.IsEmpty()) return false;
    const Variant key = KeyOf(MemRecord);
    if (VariantsRelation(ref, key) == vrEqual) return true;
    const bool keyed = !key.IsNull() && !key.IsEmpty();
    // Up from the new parent: the record itself on the way, or at the top a record that waits for
    // a parent of the record's key (the references would go round).
    for (TMemRecViewEh* n = GetParentNodeForRefValue(ref); n && n != Root(); n = n->NodeParent()) {
        if (n->Rec() == MemRecord) return true;
        if (keyed && n->NodeParent() == Root()) {
            const Variant up = ParentRefOf(n->Rec());
            if (!up.IsNull() && !up.IsEmpty() && VariantsEqual(up, key)) return true;
        }
    }
    return false;
}

void TMemoryTreeListEh::MoveTo(TBaseTreeNodeEh* Node, TBaseTreeNodeEh* Destination, TNodeAttachModeEh Mode,
                               bool ReIndex) {
    // Any move may change the order of visible rows, so the cached lists are marked stale.
    TTreeListEh::MoveTo(Node, Destination, Mode, ReIndex);
    FVisibleItemsObsolete = true;
}

// Takes a snapshot of every child list with more than one child, from the root down and only at
// the top level unless ARecurse is set, so that they can be restored if a comparison fails.
void TMemoryTreeListEh::SortData(const TCompareNodesEh& CompareProg, TObject* ParamSort, bool ARecurse) {
    // A comparison that raises leaves every child list in the order it had before the sort.
    std::vector<std::pair<TMemRecViewEh*, std::vector<TBaseTreeNodeEh*>>> before;
    std::vector<TMemRecViewEh*> todo{Root()};
    while (!todo.empty()) {
        TMemRecViewEh* n = todo.back();
        todo.pop_back();
        if (n->GetCount() > 1) before.emplace_back(n, n->FItems);
        if (ARecurse)
            for (TBaseTreeNodeEh* c : n->FItems)
                todo.push_back(static_cast<TMemRecViewEh*>(c));
    }
    // A comparison that reads calculated keys calls out; one that put records in or took them
    // out (nodes made or freed) ends the sort, and the children stay as that left them.
    const uint64_t stamp = FRecordsViewEh->RowsStamp();
    const TCompareNodesEh compare = [&](TBaseTreeNodeEh* a, TBaseTreeNodeEh* b, TObject* p) {
        const int c = CompareProg(a, b, p);
        FRecordsViewEh->CheckRowsUnchanged(stamp);
        return c;
    };
    try {
        TTreeListEh::SortData(compare, ParamSort, ARecurse);
    } catch (...) {
        // With the rows changed, the snapshots may name freed nodes, so they are not restored;
        // only the visible lists are rebuilt.
        if (FRecordsViewEh->RowsStamp() != stamp) {
            BuildVisibleItems();
            throw;
        }
        for (auto& [node, items] : before) {
            // Each snapshot is swapped back and the children are reindexed to match their old
            // positions.
            node->FItems.swap(items);
            ReIndexChildren(node, false, -1, -1);
        }
        BuildVisibleItems();
        throw;
    }
    BuildVisibleItems();
}

// Passes the tree's own order-by list as the sort parameter, which is how CompareTreeNodes knows
// it may use the view's order.
void TMemoryTreeListEh::Resort() {
    SortData([this](TBaseTreeNodeEh* a, TBaseTreeNodeEh* b, TObject* p) { return CompareTreeNodes(a, b, p); },
             FOrderByList.get(), true);
}

// Picks the first comparison that applies: the view's record order when FViewOrder is set and the
// parameter is this tree's order list; then the view's OnCompareRecords; then an order-by list
// given as the parameter. With none of these it reports the nodes as equal.
int TMemoryTreeListEh::CompareTreeNodes(TBaseTreeNodeEh* Rec1, TBaseTreeNodeEh* Rec2, TObject* ParamSort) {
    auto* n1 = static_cast<TMemRecViewEh*>(Rec1);
    auto* n2 = static_cast<TMemRecViewEh*>(Rec2);
    if (FViewOrder && ParamSort == FOrderByList.get())
        return FRecordsViewEh->CompareRecords(n1->Rec(), n2->Rec());
    if (FRecordsViewEh->OnCompareRecords)
        return FRecordsViewEh->OnCompareRecords(n1->Rec(), n2->Rec(), ParamSort);
    if (auto* list = dynamic_cast<TOrderByList*>(ParamSort))
        return TRecordsViewEh::CompareRecordsByOrderBy(n1->Rec(), n2->Rec(), list);
    return 0;
}

void TMemoryTreeListEh::ExpandedChanged(TBaseTreeNodeEh* Node) {
    FVisibleItemsObsolete = true;
    TTreeListEh::ExpandedChanged(Node);
}

// Parses the new order with a fresh list so that the current one stays intact if parsing fails. A
// parse failure is accepted only when the value is the view's own sort order and the view is
// sorted; the tree then orders as the view does.
void TMemoryTreeListEh::SetSortOrder(const String& Value) {
    if (Value == FSortOrder) return;
    TMemoryTreeListOrderByList parsed(this);
    bool viewOrder = false;
    try {
        parsed.ParseOrderByStr(Value);
    } catch (const Exception&) {
        // The view resolved names the store lacks through its data set; order as it does.
        if (Value != FRecordsViewEh->SortOrder() || !FRecordsViewEh->Sorted()) throw;
        viewOrder = true;
    }
    // A sort that raises leaves the order and the children as they were.
    TMemoryTreeListOrderByList old(this);
    // The current items, flag and string are saved so that a failing resort can restore them.
    // SortData itself puts the children back in their old order.
    CopyOrderByItems(*FOrderByList, old);
    const bool oldViewOrder = FViewOrder;
    const String oldOrder = FSortOrder;
    CopyOrderByItems(parsed, *FOrderByList);
    FViewOrder = viewOrder;
    // Each item of the new order takes the view's case setting.
    for (int i = 0; i < FOrderByList->Count(); ++i)
        FOrderByList->Items(i)->CaseIns = FRecordsViewEh->SortOrderCaseInsensitive();
    FSortOrder = Value;
    try {
        Resort();
    } catch (...) {
        CopyOrderByItems(old, *FOrderByList);
        FViewOrder = oldViewOrder;
        FSortOrder = oldOrder;
        throw;
    }
}

// Sets every order item's case flag and resorts when an order is set. If the resort raises, the
// flags are set to the opposite of Value and the error is raised again.
void TMemoryTreeListEh::SetCaseInsensitive(bool Value) {
    const auto apply = [this](bool CaseIns) {
        for (int i = 0; i < FOrderByList->Count(); ++i)
            FOrderByList->Items(i)->CaseIns = CaseIns;
    };
    apply(Value);
    if (FSortOrder.isEmpty()) return;
    try {
        Resort();
    } catch (...) {
        apply(!Value);
        throw;
    }
}
