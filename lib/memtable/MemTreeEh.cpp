/*
 * Keeps a tree of nodes under a hidden root that the list owns and frees, and offers depth-first
 * and visible-only walks over it. Each node holds its children in order, along with its index,
 * level and a cached list of visible children that is rebuilt lazily when marked obsolete. The
 * list's attach, move, extract and delete methods check owners, loops and the level limit before
 * changing anything, then renumber sibling indices when asked and report through the NodeMoved
 * hook. Expand and collapse calls reach handlers that may free nodes, so those paths track the
 * nodes they still use through watch objects.
 */
#include "lib/memtable/MemTreeEh.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>

namespace {
// Raises EListError with the offending index in the message; every range check in the node methods
// goes through here.
[[noreturn]] void ListIndexError(int Index) {
    throw EListError(Format(QStringLiteral("List index out of bounds (%d)"), {Index}));
}
const char* const SDifferentOwners = "TBaseTreeNodeEh.Add: Tree nodes can not has different Owners";
const char* const SReferenceLoop = "Reference-loop found";
} // namespace

// ---------------------------------------------------------------------------------------------
// TBaseTreeNodeEh

const String& TBaseTreeNodeEh::Text() const {
    // A node without text has no String allocated, so a shared empty string gives callers a
    // reference to return.
    static const String empty;
    return FText ? *FText : empty;
}

// Marks the watches on this node before anything else, so a walk that is still running sees it as
// freed. Each child's destructor frees that child's own subtree in turn, but this node is not
// removed from its parent's list.
TBaseTreeNodeEh::~TBaseTreeNodeEh() {
    TTreeNodeWatchEh::NodeFreed(this);
    for (TBaseTreeNodeEh* child : FItems)
        delete child;
    FItems.clear();
}

// Range-checked: valid indices run from 0 to count minus 1, and anything else raises.
TBaseTreeNodeEh* TBaseTreeNodeEh::GetItem(int Index) const {
    if (Index < 0 || Index >= GetCount()) ListIndexError(Index);
    return FItems[size_t(Index)];
}

// Rebuilds the cached visible list first if it is marked obsolete, so the count always reflects
// the current FVisible flags.
int TBaseTreeNodeEh::GetVisibleCount() {
    if (FVisibleItemsObsolete) UpdateVisibleItems();
    return FVisibleCount;
}

const std::vector<TBaseTreeNodeEh*>& TBaseTreeNodeEh::GetVisibleItems() {
    if (FVisibleItemsObsolete) UpdateVisibleItems();
    // When every child is visible, the child list itself is returned. For example, with 5 children
    // of which 2 are hidden, the count is 3 and the separate three-entry list is returned.
    return FVisibleCount == GetCount() ? FItems : FVisibleItems.View();
}

TBaseTreeNodeEh* TBaseTreeNodeEh::GetVisibleItem(int Index) {
    const auto& list = GetVisibleItems();
    // Checked against the list actually returned, so the bound is the visible count and not the
    // child count.
    if (Index < 0 || Index >= int(list.size())) ListIndexError(Index);
    return list[size_t(Index)];
}

bool TBaseTreeNodeEh::GetHasVisibleChildren() {
    if (FVisibleItemsObsolete) UpdateVisibleItems();
    return FHasVisibleChildren;
}

// Walks the children in order and gives each visible one its position among the visible ones. For
// children A (visible), B (hidden) and C (visible), A gets 0, C gets 1 and the count becomes 2.
void TBaseTreeNodeEh::UpdateVisibleItems() {
    FVisibleItems.clear();
    for (TBaseTreeNodeEh* child : FItems) {
        if (child->FVisible) {
            child->FVisibleIndex = int(FVisibleItems.size());
            FVisibleItems.Get().push_back(child);
        }
    }
    FVisibleCount = int(FVisibleItems.size());
    FVisibleItemsObsolete = false;
    // With no children, FHasVisibleChildren keeps whatever value it had before.
    if (!FItems.empty()) FHasVisibleChildren = FVisibleCount > 0;
}

// A node with no owner list always allows the change.
bool TBaseTreeNodeEh::ExpandedChanging() {
    return FOwner ? FOwner->ExpandedChanging(this) : true;
}

void TBaseTreeNodeEh::ExpandedChanged() {
    if (FOwner) FOwner->ExpandedChanged(this);
}

// By default the parent only marks its visible list obsolete, and the list is rebuilt on the next
// read.
void TBaseTreeNodeEh::VisibleChanged() {
    if (FParent) FParent->ChildVisibleChanged(this);
}

// Children are only marked as not listed here; they are not freed, and freeing them is left to the
// caller.
void TBaseTreeNodeEh::ClearItems() {
    for (TBaseTreeNodeEh* child : FItems)
        child->FListed = false;
    FItems.clear();
    FVisibleItems.clear();
    FVisibleCount = 0;
    FVisibleItemsObsolete = false;
}

void TBaseTreeNodeEh::WriteExpanded(bool Value) {
    if (Value == FExpanded) return;
    // The changing handler may free this node, and the watch tells us so before FExpanded on a
    // freed node is touched.
    TTreeNodeWatchEh watch(this);
    if (!ExpandedChanging() || watch.Freed()) return;
    FExpanded = Value;
    ExpandedChanged();
}

void TBaseTreeNodeEh::SetVisible(bool Value) {
    if (Value == FVisible) return;
    // A subclass can refuse the change through VisibleChanging, in which case nothing is altered
    // and nobody is notified.
    if (!VisibleChanging()) return;
    FVisible = Value;
    VisibleChanged();
}

void TBaseTreeNodeEh::SetLevel(int Level) {
    if (Level == FLevel) return;
    // Only the owner's limit is checked here; CheckLevel tests the whole subtree before an attach,
    // so this check should not normally fire.
    if (FOwner && Level > FOwner->MaxLevel())
        throw Exception(QStringLiteral("TBaseTreeNodeEh.SetLevel: Max level exceed - ") +
                        QString::number(FOwner->MaxLevel()));
    FLevel = Level;
    // Children sit one level deeper. When the level is unchanged, the early return means the
    // subtree is not revisited.
    for (TBaseTreeNodeEh* child : FItems)
        child->SetLevel(Level + 1);
}

// Recursive: a leaf gives 0, and a node whose child has one child gives 2.
int TBaseTreeNodeEh::SubtreeHeight() const {
    int h = 0;
    for (TBaseTreeNodeEh* child : FItems)
        h = std::max(h, child->SubtreeHeight() + 1);
    return h;
}

int TBaseTreeNodeEh::Add(TBaseTreeNodeEh* Node) {
    if (Node->FOwner != FOwner) throw Exception(QString::fromLatin1(SDifferentOwners));
    // Taken before the push, because adding the node changes the count that the test compares
    // against.
    const bool allVisible = AllChildrenVisible();
    FItems.push_back(Node);
    Node->FListed = true;
    const int index = GetCount() - 1;
    if (allVisible && Node->FVisible) {
        Node->FVisibleIndex = index;
        ++FVisibleCount;
    }
    // Marked obsolete in every case, so the next visible read rebuilds the list and every
    // FVisibleIndex.
    FVisibleItemsObsolete = true;
    return index;
}

void TBaseTreeNodeEh::Insert(int Index, TBaseTreeNodeEh* Node) {
    if (Node->FOwner != FOwner) throw Exception(QString::fromLatin1(SDifferentOwners));
    // An index equal to the count is allowed and appends the node at the end.
    if (Index < 0 || Index > GetCount()) ListIndexError(Index);
    const bool allVisible = AllChildrenVisible();
    FItems.insert(FItems.begin() + Index, Node);
    Node->FListed = true;
    // When all children were visible and the new one is too, the counts stay equal and the child
    // list keeps serving as the visible list. The node's own FIndex and its later siblings'
    // indices are left for the caller to set.
    if (allVisible && Node->FVisible)
        ++FVisibleCount;
    else
        FVisibleItemsObsolete = true;
}

// Only takes the node out of the list and marks it unlisted; the node is not freed, and later
// siblings keep their old FIndex.
void TBaseTreeNodeEh::Delete(int Index) {
    if (Index < 0 || Index >= GetCount()) ListIndexError(Index);
    const bool allVisible = AllChildrenVisible();
    FItems[size_t(Index)]->FListed = false;
    FItems.erase(FItems.begin() + Index);
    // When all children were visible, the removed child was visible too, so one fewer keeps the
    // count equal to the size.
    if (allVisible)
        --FVisibleCount;
    else
        FVisibleItemsObsolete = true;
}

void TBaseTreeNodeEh::Exchange(int Index1, int Index2) {
    if (Index1 == Index2) return;
    if (Index1 < 0 || Index1 >= GetCount()) ListIndexError(Index1);
    if (Index2 < 0 || Index2 >= GetCount()) ListIndexError(Index2);
    // Both indices are corrected straight away, which keeps GetNextSibling and GetPrevSibling
    // right throughout a sort.
    std::swap(FItems[size_t(Index1)], FItems[size_t(Index2)]);
    FItems[size_t(Index1)]->FIndex = Index1;
    FItems[size_t(Index2)]->FIndex = Index2;
    // A separate list of the visible children has their old order.
    if (!AllChildrenVisible()) FVisibleItemsObsolete = true;
}

// Sorts children L to R in place using a Hoare-style partition around the middle node. Every swap
// goes through Exchange, so FIndex stays current.
void TBaseTreeNodeEh::QuickSort(int L, int R, const TCompareNodesEh& Compare, TObject* ParamSort) {
    if (L >= R) return;
    if (L < 0) ListIndexError(L);
    if (R >= GetCount()) ListIndexError(R);
    // Marked before the first exchange too: a comparison that raises leaves the order changed.
    if (FVisibleCount != GetCount()) FVisibleItemsObsolete = true;
    int I;
    do {
        I = L;
        int J = R;
        // The pivot is a node pointer, not a position: swaps may move it, but the scans keep
        // comparing against that same node.
        TBaseTreeNodeEh* pivot = FItems[size_t((L + R) / 2)];
        do {
            // The scans stop at the range's ends: with a comparison that is no order the pivot
            // need not stop them. (With an order they stop there anyway, so the result is the
            // same.)
            while (I < R && Compare(FItems[size_t(I)], pivot, ParamSort) < 0)
                ++I;
            while (J > L && Compare(FItems[size_t(J)], pivot, ParamSort) > 0)
                --J;
            // Swaps the out-of-place pair and steps past both, so each pass makes progress even
            // when all the keys are equal.
            if (I <= J) {
                Exchange(I, J);
                ++I;
                --J;
            }
        } while (I <= J);
        // Recurses into the left part and loops over the right part, so stack depth grows only
        // with left partitions.
        if (L < J) QuickSort(L, J, Compare, ParamSort);
        L = I;
    } while (I < R);
    if (FVisibleCount != GetCount()) FVisibleItemsObsolete = true;
}

// A node with no children is skipped. Otherwise this node's children are sorted before each
// child's own subtree.
void TBaseTreeNodeEh::SortChildren(TObject* ParamSort, bool ARecurse, const TCompareNodesEh& Compare) {
    if (FItems.empty()) return;
    QuickSort(0, GetCount() - 1, Compare, ParamSort);
    if (ARecurse)
        for (TBaseTreeNodeEh* child : FItems)
            child->SortChildren(ParamSort, true, Compare);
}

// True when Node is this node or one of its ancestors. The root never counts, so passing the root
// gives false.
bool TBaseTreeNodeEh::IsInSubtreeOf(TBaseTreeNodeEh* Node) const {
    // Up through the lists the nodes stand in (the parent of a node taken out may be gone).
    for (const TBaseTreeNodeEh* p = this; p; p = p->FListed ? p->FParent : nullptr) {
        if (FOwner && p == FOwner->Root()) return false;
        if (p == Node) return true;
    }
    return false;
}

// Returns -1 when Child is not among this node's children.
int TBaseTreeNodeEh::PositionOf(TBaseTreeNodeEh* Child) const {
    // Trust FIndex only when it is current: inserts without re-indexing leave stale values.
    if (Child->FIndex >= 0 && Child->FIndex < GetCount() && FItems[size_t(Child->FIndex)] == Child)
        return Child->FIndex;
    for (int i = 0; i < GetCount(); ++i)
        if (FItems[size_t(i)] == Child) return i;
    return -1;
}

// ---------------------------------------------------------------------------------------------
// TTreeListEh

TTreeListEh::TTreeListEh(TTreeNodeClassEh ItemClass) : TComponent(nullptr), FItemClass(std::move(ItemClass)) {
    // The root exists from construction onward, and the CreateRoot call below does nothing if a
    // subclass already made one.
    CreateRoot();
}

void TTreeListEh::CreateRoot() {
    if (FRoot) return;
    // The factory chooses the node class. The root keeps a null parent and is never listed.
    FRoot = FItemClass ? FItemClass() : new TBaseTreeNodeEh();
    FRoot->FOwner = this;
    FRoot->FLevel = 0;
}

TTreeListEh::~TTreeListEh() {
    // Deleting the root frees the whole tree through the node destructors.
    delete FRoot;
    FRoot = nullptr;
}

TBaseTreeNodeEh* TTreeListEh::CreateNode(const String& Text, TObject* Data) {
    // The new node is not attached: it is unlisted, has no parent and has FIndex -1 until
    // AttachNode places it.
    TBaseTreeNodeEh* node = FItemClass ? FItemClass() : new TBaseTreeNodeEh();
    node->FOwner = this;
    node->FData = Data;
    // Empty text allocates nothing, and Text() then returns the shared empty string.
    if (!Text.isEmpty()) node->FText = std::make_unique<String>(Text);
    node->FLevel = 0;
    node->FIndex = -1;
    return node;
}

TBaseTreeNodeEh* TTreeListEh::AddChild(const String& Text, TBaseTreeNodeEh* Parent, TObject* Data) {
    TBaseTreeNodeEh* node = CreateNode(Text, Data);
    // A null Parent means the root. If the attach raises, the new node is freed so the failure
    // leaks nothing.
    try {
        AttachNode(node, Parent, naAddChildEh, true);
    } catch (...) {
        delete node;
        throw;
    }
    return node;
}

void TTreeListEh::CheckLevel(TBaseTreeNodeEh* Node, int NewLevel) const {
    // Checked before anything changes, so a refused attach leaves the tree as it was.
    if (NewLevel + Node->SubtreeHeight() > FMaxLevel)
        throw Exception(QStringLiteral("TBaseTreeNodeEh.SetLevel: Max level exceed - ") +
                        QString::number(FMaxLevel));
}

void TTreeListEh::CheckPlacement(TBaseTreeNodeEh* Node, TBaseTreeNodeEh* Destination,
                                 TNodeAttachModeEh Mode) const {
    // Both nodes must belong to this list, not merely to the same owner as each other.
    if (Node->FOwner != Destination->FOwner || Destination->FOwner != this)
        throw Exception(QString::fromLatin1(SDifferentOwners));
    TBaseTreeNodeEh* parent = Destination;
    if (Mode != naAddChildEh && Mode != naAddChildFirstEh) {
        // Beside a node that stands in no list there is no place to go.
        if (!Destination->FListed || !Destination->FParent)
            throw Exception(QStringLiteral("TTreeListEh.AttachNode: The destination node is not attached"));
        parent = Destination->FParent;
    }
    // Placing a node under itself or under its own descendant would cut its subtree off from the
    // root.
    if (parent == Node || parent->IsInSubtreeOf(Node)) throw Exception(QString::fromLatin1(SReferenceLoop));
    CheckLevel(Node, parent->FLevel + 1);
}

void TTreeListEh::AttachNode(TBaseTreeNodeEh* Node, TBaseTreeNodeEh* Destination, TNodeAttachModeEh Mode,
                             bool ReIndex) {
    // A null node, the root itself, or a sibling mode beside the root is ignored without raising.
    if (!Node || Node == FRoot) return;
    if (!Destination) Destination = FRoot;
    if (Destination == FRoot && Mode != naAddChildEh && Mode != naAddChildFirstEh) return;
    // A node in two lists would be freed twice: one that is placed is moved (MoveTo) instead.
    if (Node->FListed)
        throw Exception(QStringLiteral("TTreeListEh.AttachNode: The node is already attached"));
    CheckPlacement(Node, Destination, Mode);
    switch (Mode) {
    case naAddEh:
        // Appends as the last sibling of Destination. Add returns the correct index, so no
        // renumbering is needed.
        AttachNode(Node, Destination->FParent, naAddChildEh, false);
        break;
    case naAddFirstEh:
        AttachNode(Node, Destination->FParent, naAddChildFirstEh, ReIndex);
        break;
    case naAddChildEh:
        Node->FParent = Destination;
        Destination->FHasChildren = true;
        // Add returns the appended position, which becomes the node's FIndex directly.
        Node->FIndex = Destination->Add(Node);
        Node->SetLevel(Destination->FLevel + 1);
        break;
    case naAddChildFirstEh:
        Node->FParent = Destination;
        Destination->FHasChildren = true;
        Destination->Insert(0, Node);
        Node->FIndex = 0;
        Node->SetLevel(Destination->FLevel + 1);
        // Inserting at 0 shifts every sibling along, and their FIndex values stay stale until this
        // renumbering runs.
        if (ReIndex) ReIndexChildren(Destination, false, -1, -1);
        break;
    case naInsertEh: {
        TBaseTreeNodeEh* parent = Destination->FParent;
        const int pos = parent->PositionOf(Destination);
        // Returning here leaves the node unattached and skips NodeMoved.
        if (pos < 0) return;
        Node->FParent = parent;
        parent->FHasChildren = true;
        parent->Insert(pos, Node);
        Node->FIndex = pos;
        Node->SetLevel(parent->FLevel + 1);
        // Only siblings from the new position onward have shifted, so renumbering starts there.
        if (ReIndex) ReIndexChildren(parent, false, Node->FIndex, -1);
        break;
    }
    case naAddAfterEh: {
        TBaseTreeNodeEh* parent = Destination->FParent;
        const int pos = parent->PositionOf(Destination);
        if (pos < 0) return;
        // After the last sibling means appending; otherwise the node goes in front of the next
        // sibling.
        if (pos == parent->GetCount() - 1)
            AttachNode(Node, Destination, naAddEh, ReIndex);
        else
            AttachNode(Node, parent->FItems[size_t(pos + 1)], naInsertEh, ReIndex);
        break;
    }
    }
    // Hook for subclasses. Removed is false here, and there is no old place to report.
    NodeMoved(Node, false, -1, nullptr);
}

void TTreeListEh::MoveTo(TBaseTreeNodeEh* Node, TBaseTreeNodeEh* Destination, TNodeAttachModeEh Mode,
                         bool ReIndex) {
    if (!Node || Node == FRoot) return;
    if (!Destination) Destination = FRoot;
    if (Destination == FRoot && Mode != naAddChildEh && Mode != naAddChildFirstEh) return;
    // Checked before the node leaves its place, because a refused move must not leave it detached.
    if (Destination == Node || Destination->IsInSubtreeOf(Node))
        throw Exception(QString::fromLatin1(SReferenceLoop));
    // Everything that could refuse the move is checked before the node leaves its place.
    CheckPlacement(Node, Destination, Mode);
    if (Node->FListed) {
        TBaseTreeNodeEh* oldParent = Node->FParent;
        const int pos = oldParent->PositionOf(Node);
        // Takes the node out without freeing it, so AttachNode's already-attached check passes
        // afterwards.
        if (pos >= 0) oldParent->Delete(pos);
        oldParent->FHasChildren = oldParent->GetCount() > 0;
        if (ReIndex) ReIndexChildren(oldParent, false, -1, -1);
    }
    // Clearing the parent here means the node no longer points back at its old place while it is
    // being reattached.
    Node->FParent = nullptr;
    AttachNode(Node, Destination, Mode, ReIndex);
}

// Takes the node out of its parent's list without freeing it. FParent is kept, and FListed now
// says the node is out.
void TTreeListEh::ExtractNode(TBaseTreeNodeEh* Node, bool ReIndex) {
    if (!Node) return;
    TBaseTreeNodeEh* oldParent = Node->FParent;
    if (!oldParent || !Node->FListed) return;
    const int oldIndex = oldParent->PositionOf(Node);
    if (oldIndex < 0) return;
    // Removing the last child shifts no sibling. For example, taking index 3 out of 4 children
    // needs no renumbering.
    const bool notLast = oldIndex < oldParent->GetCount() - 1;
    oldParent->Delete(oldIndex);
    oldParent->FHasChildren = oldParent->GetCount() > 0;
    if (ReIndex && notLast) ReIndexChildren(oldParent, false, -1, -1);
    // Reports the old index and parent, so a subclass can tell where the node was.
    NodeMoved(Node, true, oldIndex, oldParent);
}

void TTreeListEh::DeleteChildren(TBaseTreeNodeEh* Node) {
    if (!Node) return;
    // The list is swapped out first, so the node already shows no children by the time the child
    // destructors run.
    std::vector<TBaseTreeNodeEh*> children;
    children.swap(Node->FItems);
    Node->ClearItems();
    for (TBaseTreeNodeEh* child : children)
        delete child;
}

void TTreeListEh::DeleteNode(TBaseTreeNodeEh* Node, bool ReIndex) {
    if (!Node || Node == FRoot) return;
    // Children are freed first, then the node is taken out of its parent's list, so the parent
    // never holds a pointer to freed memory.
    DeleteChildren(Node);
    ExtractNode(Node, ReIndex);
    delete Node;
}

void TTreeListEh::Clear() {
    // Frees every node but the root, which stays so the list remains usable.
    DeleteChildren(FRoot);
}

template <class F>
void TTreeListEh::WalkChildren(TBaseTreeNodeEh* Node, const TTreeNodeWatchEh& Watch, const F& Step) {
    // Walks a copy, because a step may add, remove or move children of Node.
    const std::vector<TBaseTreeNodeEh*> children = Node->FItems;
    size_t at = 0; // where the next child is looked for first
    for (TBaseTreeNodeEh* child : children) {
        if (Watch.Freed()) return;
        const std::vector<TBaseTreeNodeEh*>& items = Node->FItems;
        // A child usually sits where the previous one ended, so the linear search runs only when
        // the list has changed.
        if (at >= items.size() || items[at] != child) {
            const auto it = std::find(items.begin(), items.end(), child);
            if (it == items.end()) continue; // gone meanwhile
            at = size_t(it - items.begin());
        }
        ++at;
        Step(child);
    }
}

void TTreeListEh::Expand(TBaseTreeNodeEh* Node, bool Recurse) {
    // A null node means the root. Leaves are skipped, and the root's own FExpanded is never set
    // here.
    if (!Node) Node = FRoot;
    if (Node->GetCount() == 0) return;
    const TTreeNodeWatchEh watch(Node);
    if (Node != FRoot) Node->WriteExpanded(true);
    // Recursing through WalkChildren stops the walk as soon as a handler frees Node.
    if (Recurse && !watch.Freed()) WalkChildren(Node, watch, [this](TBaseTreeNodeEh* c) { Expand(c, true); });
}

void TTreeListEh::Collapse(TBaseTreeNodeEh* Node, bool Recurse) {
    if (!Node) Node = FRoot;
    const TTreeNodeWatchEh watch(Node);
    // Unlike Expand, this sets the flag on the root and on leaves as well.
    Node->WriteExpanded(false);
    if (Recurse && !watch.Freed())
        WalkChildren(Node, watch, [this](TBaseTreeNodeEh* c) { Collapse(c, true); });
}

bool TTreeListEh::HasChildren(TBaseTreeNodeEh* Node) const {
    // A null node means the root. The answer comes from the actual child count, not from
    // FHasChildren.
    return (Node ? Node : FRoot)->GetCount() > 0;
}

TBaseTreeNodeEh* TTreeListEh::GetFirstChild(TBaseTreeNodeEh* Node) const {
    return Node && Node->GetCount() > 0 ? Node->FItems.front() : nullptr;
}

TBaseTreeNodeEh* TTreeListEh::GetLastChild(TBaseTreeNodeEh* Node) const {
    return Node && Node->GetCount() > 0 ? Node->FItems.back() : nullptr;
}

// Relies on FIndex, so it is only as current as the last renumbering or exchange. An unplaced node
// (index -1) has no next sibling.
TBaseTreeNodeEh* TTreeListEh::GetNextSibling(TBaseTreeNodeEh* Node) const {
    if (!Node || !Node->FParent) return nullptr;
    TBaseTreeNodeEh* p = Node->FParent;
    if (Node->FIndex < 0 || Node->FIndex >= p->GetCount() - 1) return nullptr;
    return p->FItems[size_t(Node->FIndex + 1)];
}

TBaseTreeNodeEh* TTreeListEh::GetPrevSibling(TBaseTreeNodeEh* Node) const {
    if (!Node || !Node->FParent || Node->FIndex <= 0) return nullptr;
    TBaseTreeNodeEh* p = Node->FParent;
    if (Node->FIndex > p->GetCount()) return nullptr;
    return p->FItems[size_t(Node->FIndex - 1)];
}

// GetVisibleItems is called first to rebuild the cache, which also refreshes each child's
// FVisibleIndex before it is used.
TBaseTreeNodeEh* TTreeListEh::GetNextVisibleSibling(TBaseTreeNodeEh* Node) const {
    if (!Node || !Node->FParent) return nullptr;
    TBaseTreeNodeEh* p = Node->FParent;
    const auto& vis = p->GetVisibleItems();
    if (p->FVisibleCount == p->GetCount()) return GetNextSibling(Node);
    const int next = Node->FVisibleIndex + 1;
    return next >= 0 && next < int(vis.size()) ? vis[size_t(next)] : nullptr;
}

TBaseTreeNodeEh* TTreeListEh::GetFirst() const {
    return GetFirstChild(FRoot);
}

// Depth-first order: the first child if there is one, otherwise the next sibling of the nearest
// ancestor that has one. In a tree where A has children A1 and A2 and B follows A, GetNext(A2)
// gives B.
TBaseTreeNodeEh* TTreeListEh::GetNext(TBaseTreeNodeEh* Node) const {
    if (!Node) return nullptr;
    if (Node == FRoot) return FRoot;
    if (Node->GetCount() > 0) return Node->FItems.front();
    for (TBaseTreeNodeEh* n = Node; n && n != FRoot; n = n->FParent) {
        TBaseTreeNodeEh* s = GetNextSibling(n);
        if (s) return s;
    }
    return nullptr;
}

// Reverse of GetNext: the deepest last descendant of the previous sibling, otherwise the parent. A
// first top-level node gives null.
TBaseTreeNodeEh* TTreeListEh::GetPrevious(TBaseTreeNodeEh* Node) const {
    if (!Node) return nullptr;
    if (Node == FRoot) return FRoot;
    if (TBaseTreeNodeEh* s = GetPrevSibling(Node)) {
        TBaseTreeNodeEh* d = GetLastDescendant(s);
        return d ? d : s;
    }
    return Node->FParent == FRoot ? nullptr : Node->FParent;
}

TBaseTreeNodeEh* TTreeListEh::GetLastDescendant(TBaseTreeNodeEh* Node) const {
    if (!Node) Node = FRoot;
    // A node with no children gives null rather than the node itself.
    if (Node->GetCount() == 0) return nullptr;
    while (Node->GetCount() > 0)
        Node = Node->FItems.back();
    return Node;
}

// A depth-first search below StartNode, which is not itself compared. The first match in order
// wins.
TBaseTreeNodeEh* TTreeListEh::GetNode(TBaseTreeNodeEh* StartNode, TObject* Data) const {
    if (!StartNode) StartNode = FRoot;
    for (TBaseTreeNodeEh* child : StartNode->FItems) {
        if (child->FData == Data) return child;
        if (TBaseTreeNodeEh* n = GetNode(child, Data)) return n;
    }
    return nullptr;
}

TBaseTreeNodeEh* TTreeListEh::GetFirstVisible() const {
    // Only top-level nodes are checked, not their descendants.
    for (TBaseTreeNodeEh* child : FRoot->FItems)
        if (child->FVisible) return child;
    return nullptr;
}

// Checks every ancestor below the root for FVisible, and for FExpanded when asked. The node's own
// flag is not checked, and a chain that never reaches the root gives false.
bool TTreeListEh::GetPathVisible(TBaseTreeNodeEh* Node, bool ConsiderCollapsed) const {
    if (!Node || Node == FRoot) return false;
    for (TBaseTreeNodeEh* p = Node->FParent; p; p = p->FParent) {
        if (p == FRoot) return true;
        if (!p->FVisible) return false;
        if (ConsiderCollapsed && !p->FExpanded) return false;
    }
    return false;
}

// Returns the next visible node in depth-first order after Node. With ConsiderCollapsed set, the
// children of collapsed nodes are skipped.
TBaseTreeNodeEh* TTreeListEh::GetNextVisible(TBaseTreeNodeEh* Node, bool ConsiderCollapsed) const {
    if (!Node || Node == FRoot) return nullptr;
    if (!Node->FVisible || !GetPathVisible(Node, ConsiderCollapsed)) {
        // Restart from the nearest ancestor that is shown.
        TBaseTreeNodeEh* p = Node->FParent;
        // Ends at an ancestor that is visible along a shown path, or else at the root.
        while (true) {
            while (p && p != FRoot && ConsiderCollapsed && !p->FExpanded)
                p = p->FParent;
            if (!p || p == FRoot || (p->FVisible && GetPathVisible(p, ConsiderCollapsed))) break;
            while (p != FRoot && (!ConsiderCollapsed || (p->FParent && p->FParent->FExpanded)))
                p = p->FParent;
            if (p == FRoot) break;
            p = p->FParent;
        }
        Node = p ? p : FRoot;
    }
    TBaseTreeNodeEh* x = Node;
    // The root's children are always entered, since the root's expanded flag is never set by
    // Expand.
    if (Node->GetCount() > 0 && (Node->FExpanded || !ConsiderCollapsed || Node == FRoot)) {
        TBaseTreeNodeEh* first = Node->FItems.front();
        if (first->FVisible) return first;
        x = first;
    }
    // A hidden sibling is skipped along with all of its children. When a level runs out, the walk
    // climbs to the parent and stops at the root.
    while (true) {
        TBaseTreeNodeEh* parent = x->FParent;
        if (!parent) return nullptr;
        const int pos = parent->PositionOf(x);
        if (pos >= 0 && pos + 1 < parent->GetCount()) {
            x = parent->FItems[size_t(pos + 1)];
            if (x->FVisible) return x;
            continue;
        }
        x = parent;
        if (x == FRoot) return nullptr;
    }
}

// A FromIndex or ToIndex of -1 means the first or last child. For FromIndex 2 with 5 children,
// indices 2 to 4 are rewritten.
void TTreeListEh::ReIndexChildren(TBaseTreeNodeEh* Node, bool Recurse, int FromIndex, int ToIndex) {
    if (!Node) Node = FRoot;
    Node->FVisibleItems.clear();
    if (FromIndex == -1) FromIndex = 0;
    if (ToIndex == -1) ToIndex = Node->GetCount() - 1;
    for (int i = std::max(0, FromIndex); i <= ToIndex && i < Node->GetCount(); ++i) {
        TBaseTreeNodeEh* child = Node->FItems[size_t(i)];
        child->FIndex = i;
        if (Recurse) ReIndexChildren(child, true, -1, -1);
    }
    // Marked obsolete so the next visible read rebuilds the list and each FVisibleIndex.
    Node->FVisibleItemsObsolete = true;
}

// Sorts the root's children, and their whole subtrees too when ARecurse is set.
void TTreeListEh::SortData(const TCompareNodesEh& CompareProg, TObject* ParamSort, bool ARecurse) {
    FRoot->SortChildren(ParamSort, ARecurse, CompareProg);
}

int TTreeListEh::CompareTreeNodes(TBaseTreeNodeEh*, TBaseTreeNodeEh*, TObject*) {
    // Treats every pair as equal.
    return 0;
}

bool TTreeListEh::ExpandedChanging(TBaseTreeNodeEh* Node) {
    // With no handler assigned, every expand or collapse is allowed.
    return OnExpandedChanging ? OnExpandedChanging(Node) : true;
}

void TTreeListEh::ExpandedChanged(TBaseTreeNodeEh* Node) {
    if (OnExpandedChanged) OnExpandedChanged(Node);
}

// Called by AttachNode and ExtractNode after a node has been placed or taken out.
void TTreeListEh::NodeMoved(TBaseTreeNodeEh*, bool, int, TBaseTreeNodeEh*) {}
