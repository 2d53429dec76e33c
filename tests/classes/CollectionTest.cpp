// Collections: membership, moves, notifications, update counting, Assign.

#include "platform/classes/Classes.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// Assign copies Value from another TValueItem and otherwise hands over to the base class; SetValue
// calls Changed(false), which the tests show arrives in Update with this item.
class TValueItem : public TCollectionItem {
    KVT_CLASS(TValueItem, TCollectionItem)
public:
    using TCollectionItem::TCollectionItem;
    void Assign(TPersistent* Source) override {
        if (auto* s = dynamic_cast<TValueItem*>(Source)) {
            Value = s->Value;
            return;
        }
        TCollectionItem::Assign(Source);
    }
    void SetValue(int v) {
        Value = v;
        Changed(false);
    }
    int Value = 0;
};

// Records what the collection is told, and whether the items are whole when it is told.
class TLogCollection : public TOwnedCollection {
    KVT_CLASS(TLogCollection, TOwnedCollection)
public:
    explicit TLogCollection(TPersistent* AOwner = nullptr)
        : TOwnedCollection(AOwner, CollectionItemClassOf<TValueItem>()) {}
    // A null item means the whole collection changed, logged as "update all".
    void Update(TCollectionItem* Item) override {
        Log << (Item ? QStringLiteral("update %1").arg(static_cast<TValueItem*>(Item)->Value)
                     : QStringLiteral("update all"));
    }
    void Notify(TCollectionItem* Item, TCollectionNotification Action) override {
        // The names are indexed by the action, so their order must match the notification enum's
        // values; for every action but cnAdded the item must still be a TValueItem, and no test
        // expects "(not whole)".
        static const char* names[] = {"added", "extracting", "deleting"};
        QString entry = names[Action];
        if (Action != cnAdded && !dynamic_cast<TValueItem*>(Item)) entry += " (not whole)";
        Log << entry;
    }
    QStringList Log;
};

QList<int> Values(TCollection& c) {
    QList<int> r;
    for (int i = 0; i < c.Count(); ++i)
        r << static_cast<TValueItem*>(c.Items(i))->Value;
    return r;
}

// The value is set after Add returns, so notifications sent during Add see 0.
TValueItem* AddValue(TCollection& c, int v) {
    auto* item = static_cast<TValueItem*>(c.Add());
    item->Value = v;
    return item;
}

// Add logs "added" and then a whole update; Delete logs "deleting", "extracting" and the update,
// while an item freed by itself skips "deleting".
TEST(Collection, AddDeleteAndFreeNotifyWithWholeItems) {
    TLogCollection c;
    auto* first = static_cast<TValueItem*>(c.Add());
    EXPECT_EQ(first->ClassName(), "TValueItem");
    EXPECT_EQ(first->Collection(), &c);
    EXPECT_EQ(c.Log, (QStringList{"added", "update all"}));

    AddValue(c, 1);
    AddValue(c, 2);
    c.Log.clear();
    c.Delete(1);
    EXPECT_EQ(c.Log, (QStringList{"deleting", "extracting", "update all"}));
    EXPECT_EQ(Values(c), (QList<int>{0, 2}));

    c.Log.clear();
    c.Items(1)->Free(); // an item freed by itself leaves the collection
    EXPECT_EQ(c.Log, (QStringList{"extracting", "update all"}));
    EXPECT_EQ(c.Count(), 1);

    // An out-of-range index raises EListError naming the index; a negative one passed to Delete
    // raises too.
    try {
        c.Items(5);
        FAIL();
    } catch (const EListError& e) {
        EXPECT_EQ(e.Message(), "List index out of bounds (5)");
    }
    EXPECT_THROW(c.Delete(-1), EListError);
}

TEST(Collection, IndexMovesItemsAndInsertPlacesThem) {
    TLogCollection c;
    for (int v : {10, 20, 30, 40})
        AddValue(c, v);
    auto* item = static_cast<TValueItem*>(c.Items(0));
    c.Log.clear();
    // Moving index 0 to 2 shifts the items between down one under a single whole update; 4 is past
    // the last of four items and is refused, leaving the order as it was.
    item->SetIndex(2);
    EXPECT_EQ(Values(c), (QList<int>{20, 30, 10, 40}));
    EXPECT_EQ(item->Index(), 2);
    EXPECT_EQ(c.Log, QStringList{"update all"});

    EXPECT_THROW(item->SetIndex(4), EListError);
    EXPECT_EQ(Values(c), (QList<int>{20, 30, 10, 40}));

    auto* inserted = static_cast<TValueItem*>(c.Insert(1));
    inserted->Value = 99;
    EXPECT_EQ(Values(c), (QList<int>{20, 99, 30, 10, 40}));
}

TEST(Collection, UpdatesAreHeldUntilTheOutermostEndUpdate) {
    TLogCollection c;
    auto* item = AddValue(c, 1);
    c.Log.clear();
    item->SetValue(5);
    EXPECT_EQ(c.Log, QStringList{"update 5"});

    c.Log.clear();
    // Inside nested blocks notifications arrive at once but no update does, not even at the inner
    // EndUpdate; only the outermost sends one whole update.
    c.BeginUpdate();
    c.BeginUpdate();
    EXPECT_EQ(c.UpdateCount(), 2);
    item->SetValue(6);
    AddValue(c, 7);
    c.Delete(0);
    c.EndUpdate();
    EXPECT_EQ(c.Log, (QStringList{"added", "deleting", "extracting"}));
    c.EndUpdate();
    EXPECT_EQ(c.UpdateCount(), 0);
    EXPECT_EQ(c.Log.last(), "update all");
    EXPECT_EQ(c.Log.count("update all"), 1);
}

TEST(Collection, IdsAreNeverReused) {
    TLogCollection c;
    AddValue(c, 0);
    auto* b = AddValue(c, 1);
    // IDs count up from 0 and a deleted item's ID is not handed out again, so the third item gets
    // 2 and NextID is 3.
    c.Delete(0);
    auto* d = AddValue(c, 2);
    EXPECT_EQ(b->ID(), 1);
    EXPECT_EQ(d->ID(), 2);
    EXPECT_EQ(c.NextID(), 3);
    EXPECT_EQ(c.FindItemID(2), d);
    EXPECT_EQ(c.FindItemID(0), nullptr);
}

TEST(Collection, AssignReplacesItemsAndMovingBetweenCollections) {
    TLogCollection a, b;
    for (int v : {1, 2, 3})
        AddValue(a, v);
    AddValue(b, 9);
    b.Log.clear();
    // Assign drops the target's item 9 and copies each source item through its class and Assign,
    // under one update.
    b.Assign(&a);
    EXPECT_EQ(Values(b), (QList<int>{1, 2, 3}));
    EXPECT_EQ(b.Log.count("update all"), 1); // one update for the whole assignment
    EXPECT_EQ(b.Items(0)->ClassName(), "TValueItem");

    auto* moved = static_cast<TValueItem*>(a.Items(0));
    // SetCollection moves the item: it leaves a and is appended at the end of b.
    moved->SetCollection(&b);
    EXPECT_EQ(Values(a), (QList<int>{2, 3}));
    EXPECT_EQ(Values(b), (QList<int>{1, 2, 3, 1}));
    EXPECT_EQ(moved->Collection(), &b);

    TStringList foreign;
    EXPECT_THROW(b.Assign(&foreign), EConvertError);
}

TEST(Collection, NamePathAndDisplayName) {
    TComponent owner(nullptr);
    owner.SetName("Grid1");
    TLogCollection c(&owner);
    c.SetPropName("Columns");
    AddValue(c, 0);
    AddValue(c, 1);
    EXPECT_EQ(c.Owner(), &owner);
    // The path is the owner's name and the property name, an item adding its index in brackets;
    // without a name of its own an item displays its class name.
    EXPECT_EQ(c.GetNamePath(), "Grid1.Columns");
    EXPECT_EQ(c.Items(1)->GetNamePath(), "Grid1.Columns[1]");
    EXPECT_EQ(c.Items(1)->DisplayName(), "TValueItem");
}

// An item whose constructor gives its value, or raises for a negative one.
class TBuiltItem : public TCollectionItem {
    KVT_CLASS(TBuiltItem, TCollectionItem)
public:
    // The base constructor runs before Value and Name are set; the test shows the item is
    // announced only after this constructor finishes.
    explicit TBuiltItem(TCollection* Collection, int AValue = 7)
        : TCollectionItem(Collection), Value(AValue) {
        if (Value < 0) throw Exception(QStringLiteral("no such value"));
    }
    String Name = QStringLiteral("built"); // set after the base class's constructor has run
    int Value;
};

// Notes what each notification finds in the item; Update raises while Refuse is set.
class TBuiltCollection : public TCollection {
    KVT_CLASS(TBuiltCollection, TCollection)
public:
    TBuiltCollection() : TCollection(CollectionItemClassOf<TBuiltItem>()) {}
    void Notify(TCollectionItem* Item, TCollectionNotification Action) override {
        // dynamic_cast fails for an item that is not fully a TBuiltItem, which is then logged as
        // "(not whole)".
        auto* b = dynamic_cast<TBuiltItem*>(Item);
        Log << QStringLiteral("%1 %2 %3")
                   .arg(Action == cnAdded        ? "added"
                        : Action == cnExtracting ? "extracting"
                                                 : "deleting")
                   .arg(b ? b->Name : QStringLiteral("(not whole)"))
                   .arg(b ? b->Value : 0);
    }
    void Update(TCollectionItem*) override {
        // The count is logged before a refusal is raised, showing how many items were listed at
        // that moment.
        Log << QStringLiteral("update %1").arg(Count());
        if (Refuse) throw Exception(QStringLiteral("refused"));
    }
    QStringList Log;
    bool Refuse = false;
};

// An item is listed and announced once it is whole; one that raises while it is built, or whose
// announcement raises, leaves nothing listed.
TEST(Collection, ItemsAreListedOnlyOnceWhole) {
    TBuiltCollection c;
    // The announcement already sees name "built" and value 5, so the item is listed only once
    // fully built.
    auto* a = Create<TBuiltItem>(&c, 5);
    EXPECT_EQ(c.Log, (QStringList{"added built 5", "update 1"}));
    EXPECT_EQ(a->Index(), 0);
    EXPECT_EQ(c.Add()->Index(), 1);

    c.Log.clear();
    // A constructor that raises leaves the count at 2 and nothing logged: the item was never
    // listed.
    EXPECT_THROW(Create<TBuiltItem>(&c, -1), Exception);
    EXPECT_EQ(c.Count(), 2);
    EXPECT_TRUE(c.Log.isEmpty()) << c.Log.join(", ").toStdString();

    c.Refuse = true;
    // With Update refusing, Add lists the item at count 3, the update raises, and the item is
    // extracted again with a second update at count 2; the exception still reaches the caller.
    EXPECT_THROW(c.Add(), Exception);
    c.Refuse = false;
    EXPECT_EQ(c.Count(), 2);
    EXPECT_EQ(c.Log, (QStringList{"added built 7", "update 3", "extracting built 7", "update 2"}));
    EXPECT_EQ(c.Items(1)->Index(), 1);
}

} // namespace
