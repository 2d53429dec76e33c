#include "lib/memtable/MemTreeEh.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {
std::vector<String> Walk(TTreeListEh& t, bool considerCollapsed) {
    std::vector<String> out;
    for (TBaseTreeNodeEh* n = t.GetFirstVisible(); n; n = t.GetNextVisible(n, considerCollapsed))
        out.push_back(n->Text());
    return out;
}
} // namespace

TEST(MemTree, MovesLoopsAndStaleIndexes) {
    TTreeListEh t(nullptr);
    EXPECT_EQ(t.GetFirst(), nullptr);
    EXPECT_EQ(t.GetNext(t.Root()), t.Root());
    TBaseTreeNodeEh* a = t.AddChild(QStringLiteral("A"), nullptr, nullptr);
    TBaseTreeNodeEh* b = t.AddChild(QStringLiteral("B"), a, nullptr);
    TBaseTreeNodeEh* c = t.AddChild(QStringLiteral("C"), nullptr, nullptr);
    EXPECT_THROW(t.MoveTo(a, b, naAddChildEh, true), Exception);
    EXPECT_THROW(t.MoveTo(a, a, naAddChildEh, true), Exception);
    EXPECT_EQ(b->Parent(), a);
    // An insert without re-indexing leaves C with a stale index; moving C must still take C.
    TBaseTreeNodeEh* d = t.CreateNode(QStringLiteral("D"), nullptr);
    t.AttachNode(d, a, naInsertEh, false);
    EXPECT_EQ(c->Index(), 1); // stale: C is at 2 now
    t.MoveTo(c, b, naAddChildEh, true);
    ASSERT_EQ(t.Root()->GetCount(), 2);
    EXPECT_EQ(t.Root()->GetItem(0), d);
    EXPECT_EQ(t.Root()->GetItem(1), a);
    EXPECT_EQ(c->Parent(), b);
    EXPECT_EQ(c->Level(), 3);
    t.AttachNode(t.CreateNode(QStringLiteral("X"), nullptr), nullptr, naAddEh,
                 true); // root: child modes only
    EXPECT_EQ(t.Root()->GetCount(), 2);
}

TEST(MemTree, LevelLimitIsCheckedBeforeAnythingChanges) {
    TTreeListEh t(nullptr);
    t.SetMaxLevel(3);
    TBaseTreeNodeEh* a = t.AddChild(QStringLiteral("A"), nullptr, nullptr);
    TBaseTreeNodeEh* b = t.AddChild(QStringLiteral("B"), a, nullptr);
    TBaseTreeNodeEh* c = t.AddChild(QStringLiteral("C"), b, nullptr);
    try {
        t.AddChild(QStringLiteral("D"), c, nullptr);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TBaseTreeNodeEh.SetLevel: Max level exceed - 3"));
    }
    EXPECT_EQ(c->GetCount(), 0);
    TBaseTreeNodeEh* e = t.AddChild(QStringLiteral("E"), nullptr, nullptr);
    t.AddChild(QStringLiteral("F"), e, nullptr);
    EXPECT_THROW(t.MoveTo(e, b, naAddChildEh, true), Exception); // E's subtree would reach level 4
    EXPECT_EQ(e->Parent(), t.Root());
    EXPECT_EQ(b->GetCount(), 1);
    EXPECT_EQ(e->GetItem(0)->Level(), 2);
}

TEST(MemTree, VisibleWalksAndVisibleLists) {
    TTreeListEh t(nullptr);
    TBaseTreeNodeEh* a = t.AddChild(QStringLiteral("A"), nullptr, nullptr);
    t.AddChild(QStringLiteral("A1"), a, nullptr);
    TBaseTreeNodeEh* b = t.AddChild(QStringLiteral("B"), nullptr, nullptr);
    t.AddChild(QStringLiteral("B1"), b, nullptr);
    TBaseTreeNodeEh* c = t.AddChild(QStringLiteral("C"), nullptr, nullptr);
    t.Expand(a, false);
    EXPECT_EQ(Walk(t, true), (std::vector<String>{"A", "A1", "B", "C"}));
    EXPECT_EQ(Walk(t, false), (std::vector<String>{"A", "A1", "B", "B1", "C"}));
    b->SetVisible(false);
    EXPECT_EQ(Walk(t, false), (std::vector<String>{"A", "A1", "C"}));
    EXPECT_EQ(t.Root()->GetVisibleCount(), 2);
    EXPECT_EQ(c->VisibleIndex(), 1);
    EXPECT_EQ(t.GetNextVisibleSibling(a), c);
    // An exchange puts the visible ones in their new order too.
    t.Root()->Exchange(0, 2);
    EXPECT_EQ(t.Root()->GetVisibleItem(0), c);
    EXPECT_EQ(t.GetNextVisibleSibling(c), a);
    t.Root()->Exchange(0, 2);
    b->SetVisible(true);
    EXPECT_EQ(&t.Root()->GetVisibleItems(), &t.Root()->GetVisibleItems());
    EXPECT_EQ(t.Root()->GetVisibleCount(), 3);
    t.Expand(nullptr, false);
    EXPECT_FALSE(t.Root()->Expanded());
    t.Collapse(nullptr, false);
    EXPECT_FALSE(t.Root()->Expanded());
}

namespace {
// The tree as text: each node's caption with its children in braces, checked for the links a
// walk relies on (parent, index, level) on the way.
String Outline(TBaseTreeNodeEh* Node) {
    String out;
    for (int i = 0; i < Node->GetCount(); ++i) {
        TBaseTreeNodeEh* c = Node->GetItem(i);
        EXPECT_EQ(c->Parent(), Node) << c->Text().toStdString();
        EXPECT_EQ(c->Index(), i) << c->Text().toStdString();
        EXPECT_EQ(c->Level(), Node->Level() + 1) << c->Text().toStdString();
        if (!out.isEmpty()) out += QLatin1Char(',');
        out += c->Text();
        if (c->GetCount() > 0) out += QLatin1Char('{') + Outline(c) + QLatin1Char('}');
    }
    return out;
}
std::string Outline(TTreeListEh& t) {
    return Outline(t.Root()).toStdString();
}
struct Named {
    TTreeListEh& T;
    TBaseTreeNodeEh* operator()(const char* Text, TBaseTreeNodeEh* Parent = nullptr) const {
        return T.AddChild(QString::fromLatin1(Text), Parent, nullptr);
    }
};
const TNodeAttachModeEh AllModes[] = {naAddEh,           naAddFirstEh, naAddChildEh,
                                      naAddChildFirstEh, naInsertEh,   naAddAfterEh};
const TNodeAttachModeEh SiblingModes[] = {naAddEh, naAddFirstEh, naInsertEh, naAddAfterEh};
} // namespace

// A node is in one child list at most: attaching one that is in a list already, or attaching a
// node under itself or its own subtree, is refused with the tree as it was (freeing it then
// frees every node once).
TEST(MemTree, AttachRefusesANodeThatIsAlreadyPlacedOrWouldHoldItself) {
    for (TNodeAttachModeEh mode : AllModes) {
        SCOPED_TRACE(int(mode));
        TTreeListEh t(nullptr);
        Named add{t};
        TBaseTreeNodeEh* a = add("A");
        TBaseTreeNodeEh* a1 = add("A1", a);
        TBaseTreeNodeEh* b = add("B");
        add("B1", b);
        const std::string before = Outline(t);
        EXPECT_THROW(t.AttachNode(a1, b->GetItem(0), mode, true), Exception);
        EXPECT_THROW(t.AttachNode(b, a1, mode, true), Exception);
        EXPECT_EQ(Outline(t), before);

        // A node taken out of its list may be placed again, also after its old parent is gone.
        TBaseTreeNodeEh* c = add("C");
        TBaseTreeNodeEh* c1 = add("C1", c);
        t.ExtractNode(c1, true);
        t.DeleteNode(c, true);
        t.AttachNode(c1, b->GetItem(0), mode, true);
        EXPECT_NE(c1->Parent(), nullptr);
        EXPECT_FALSE(Outline(t).empty());

        // A detached node with a child: neither under itself nor under that child.
        TBaseTreeNodeEh* d = t.CreateNode(QStringLiteral("D"), nullptr);
        TBaseTreeNodeEh* d1 = add("D1", d);
        EXPECT_THROW(t.AttachNode(d, d, naAddChildEh, true), Exception);
        EXPECT_THROW(t.AttachNode(d, d1, naAddChildEh, true), Exception);
        EXPECT_EQ(d->GetCount(), 1);
        EXPECT_EQ(d1->GetCount(), 0);
        delete d;
    }
}

// A move the tree cannot make (into another tree, or beside a node that stands in no list) is
// refused before the node leaves its place: nothing is lost.
TEST(MemTree, RefusedMoveLeavesTheNodeWhereItWas) {
    TTreeListEh t(nullptr), other(nullptr);
    Named add{t};
    TBaseTreeNodeEh* a = add("A");
    TBaseTreeNodeEh* a1 = add("A1", a);
    add("A11", a1);
    add("A2", a);
    TBaseTreeNodeEh* b = add("B");
    TBaseTreeNodeEh* foreign = other.AddChild(QStringLiteral("X"), nullptr, nullptr);
    TBaseTreeNodeEh* detached = t.CreateNode(QStringLiteral("D"), nullptr);
    TBaseTreeNodeEh* extracted = add("E", b);
    t.ExtractNode(extracted, true);
    const std::string before = Outline(t);
    for (TNodeAttachModeEh mode : AllModes) {
        SCOPED_TRACE(int(mode));
        EXPECT_THROW(t.MoveTo(a1, foreign, mode, true), Exception);
        EXPECT_EQ(Outline(t), before);
        EXPECT_EQ(Outline(other), "X");
    }
    for (TNodeAttachModeEh mode : SiblingModes) {
        SCOPED_TRACE(int(mode));
        for (TBaseTreeNodeEh* to : {detached, extracted}) {
            EXPECT_THROW(t.MoveTo(a1, to, mode, true), Exception);
            EXPECT_EQ(Outline(t), before);
        }
    }
    // Still moves where it can.
    t.MoveTo(a1, b, naAddAfterEh, true);
    EXPECT_EQ(Outline(t), "A{A2},B,A1{A11}");
    delete detached;
    delete extracted;
}

// A comparison that is no order (always less, always greater, changing its mind) sorts the
// children into some order, reading nothing outside the list and losing none of them.
TEST(MemTree, SortWithAComparisonThatIsNoOrderKeepsEveryChild) {
    unsigned seed = 7;
    const std::pair<const char*, TCompareNodesEh> comparisons[] = {
        {"always less", [](TBaseTreeNodeEh*, TBaseTreeNodeEh*, TObject*) { return -1; }},
        {"always greater", [](TBaseTreeNodeEh*, TBaseTreeNodeEh*, TObject*) { return 1; }},
        {"at random",
         [&seed](TBaseTreeNodeEh*, TBaseTreeNodeEh*, TObject*) {
             seed = seed * 1103515245u + 12345u;
             return int((seed >> 16) % 3) - 1;
         }},
    };
    for (const auto& [name, compare] : comparisons) {
        for (int n : {1, 2, 3, 10, 57}) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(n));
            TTreeListEh t(nullptr);
            std::vector<TBaseTreeNodeEh*> nodes;
            for (int i = 0; i < n; ++i)
                nodes.push_back(t.AddChild(QString::number(i), nullptr, nullptr));
            nodes[0]->SetVisible(false);
            t.SortData(compare, nullptr, true);
            std::vector<TBaseTreeNodeEh*> after;
            for (int i = 0; i < t.Root()->GetCount(); ++i) {
                after.push_back(t.Root()->GetItem(i));
                EXPECT_EQ(after.back()->Index(), i);
            }
            std::sort(after.begin(), after.end());
            std::sort(nodes.begin(), nodes.end());
            EXPECT_EQ(after, nodes);
            EXPECT_EQ(t.Root()->GetVisibleCount(), n - 1);
        }
    }
}

// An expand or collapse handler may free nodes of the walk under way, the one being expanded
// and its parent included: the walk goes on with what is left and reads no freed node.
TEST(MemTree, ExpandAndCollapseGoOnWhenTheirHandlerFreesNodes) {
    struct Case {
        const char* Name;
        bool Expand;
        const char* Freed; // freed when this node's state changes
        bool FreeParent;   // its parent instead
        const char* Outline;
    };
    const Case cases[] = {
        {"expand frees the node", true, "A1", false, "A{A2{A21}},B{B1}"},
        {"expand frees the parent", true, "A1", true, "B{B1}"},
        {"collapse frees the node", false, "B", false, "A{A1{A11},A2{A21}}"},
        {"collapse frees the parent", false, "A2", true, "B{B1}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TTreeListEh t(nullptr);
        Named add{t};
        TBaseTreeNodeEh* a = add("A");
        add("A11", add("A1", a));
        add("A21", add("A2", a));
        add("B1", add("B"));
        if (!c.Expand) t.Expand(nullptr, true);
        std::vector<String> seen;
        auto handler = [&](TBaseTreeNodeEh* n) {
            seen.push_back(n->Text());
            if (n->Text() == QLatin1String(c.Freed)) t.DeleteNode(c.FreeParent ? n->Parent() : n, true);
        };
        t.OnExpandedChanged = TTreeNodeNotifyEvent::Callable(handler);
        if (c.Expand)
            t.Expand(nullptr, true);
        else
            t.Collapse(nullptr, true);
        EXPECT_EQ(Outline(t), c.Outline);
        for (TBaseTreeNodeEh* n = t.GetFirst(); n; n = t.GetNext(n))
            if (n->GetCount() > 0) EXPECT_EQ(n->Expanded(), c.Expand) << n->Text().toStdString();
    }
}
