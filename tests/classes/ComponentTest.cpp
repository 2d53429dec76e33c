// Ownership, names, free notifications and the class registry.

#include "platform/classes/Classes.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// Shared by every TLogged destructor, so tests that check the order of destruction clear it first.
QStringList gLog;

// Writes "~" plus its tag to gLog when destroyed, so a test can see the order in which an owner
// frees its children.
class TLogged : public TComponent {
    KVT_CLASS(TLogged, TComponent)
public:
    explicit TLogged(TComponent* AOwner, const char* name = "") : TComponent(AOwner), FTag(name) {}
    ~TLogged() override { gLog << QStringLiteral("~%1").arg(FTag); }
    QString FTag;
};

// Keeps a plain pointer to another component and drops it when told of its removal.
class TWatcher : public TComponent {
    KVT_CLASS(TWatcher, TComponent)
public:
    using TComponent::TComponent;
    // Unlinks from the old target before linking the new one, so the watcher only hears about the
    // target it holds now; passing nullptr just unlinks.
    void SetTarget(TComponent* Value) {
        if (FTarget) FTarget->RemoveFreeNotification(this);
        FTarget = Value;
        if (Value) Value->FreeNotification(this);
    }
    // The counters count inserts and removes of any component it is told about, not only its
    // target; FTarget is cleared only when that exact target is removed.
    void Notification(TComponent* AComponent, TOperation Operation) override {
        TComponent::Notification(AComponent, Operation);
        if (Operation == opRemove && AComponent == FTarget) FTarget = nullptr;
        if (Operation == opInsert) ++Inserted;
        if (Operation == opRemove) ++Removed;
    }
    TComponent* FTarget = nullptr;
    int Inserted = 0, Removed = 0;
};

// Overrides Notification without calling the inherited one.
class TRudeWatcher : public TComponent {
    KVT_CLASS(TRudeWatcher, TComponent)
public:
    using TComponent::TComponent;
    // Skips the inherited Notification on purpose; the fourth case of
    // FreeNotificationClearsReferencesWhicheverSideGoesFirst checks that freeing still drops every
    // link to it.
    void Notification(TComponent* AComponent, TOperation Operation) override {
        if (Operation == opRemove && AComponent == FTarget) FTarget = nullptr;
    }
    TComponent* FTarget = nullptr;
};

// A watcher whose removal notification raises.
class TRaisingWatcher : public TComponent {
    KVT_CLASS(TRaisingWatcher, TComponent)
public:
    using TComponent::TComponent;
    // Throws on every removal it hears of, so any component linked to it fails while being freed.
    void Notification(TComponent* AComponent, TOperation Operation) override {
        TComponent::Notification(AComponent, Operation);
        if (Operation == opRemove) throw EComponentError(QStringLiteral("watcher refused"));
    }
};

// Free() gives an error raised while a component goes to the caller; a plain delete cannot, and
// reports it instead of ending the process.
TEST(Component, ErrorWhileGoingReachesFreesCallerAndIsReportedAfterDelete) {
    // Lives on the stack so it outlives both a and b, which link to it.
    TRaisingWatcher watcher(nullptr);
    auto* a = new TComponent(nullptr);
    a->FreeNotification(&watcher);
    EXPECT_THROW(a->Free(), EComponentError);
    a->Free(); // the links are gone: nothing left to raise

    // Static because the handler lambda below captures nothing and still has to reach it.
    static QStringList reported;
    reported.clear();
    const auto saved = ApplicationHandleException;
    // The bare throw rethrows the exception being handled, so the handler can read it; it records
    // the message and the sender's class name, joined by "|".
    ApplicationHandleException = [](TObject* Sender) {
        try {
            throw;
        } catch (Exception& e) {
            reported << e.Message() + "|" + (Sender ? Sender->ClassName() : QString());
        }
    };
    auto* b = new TComponent(nullptr);
    b->FreeNotification(&watcher);
    // The error cannot leave a destructor, so it goes to ApplicationHandleException; the sender it
    // gets is a TComponent, giving "watcher refused|TComponent".
    delete b;
    // Restored before the check, so a failing expectation does not leave the test handler
    // installed for later tests.
    ApplicationHandleException = saved;
    EXPECT_EQ(reported, QStringList{"watcher refused|TComponent"});
}

// The owner's list keeps creation order, each child's ComponentIndex is its position in that list,
// and Owner() points back to the owner.
TEST(Component, OwnerFreesChildrenLastCreatedFirstAndKeepsCreationOrder) {
    gLog.clear();
    auto* owner = new TComponent(nullptr);
    auto* a = new TLogged(owner, "a");
    auto* b = new TLogged(owner, "b");
    auto* c = new TLogged(owner, "c");
    ASSERT_EQ(owner->ComponentCount(), 3);
    EXPECT_EQ(owner->Components(0), a);
    EXPECT_EQ(owner->Components(2), c);
    EXPECT_EQ(b->ComponentIndex(), 1);
    EXPECT_EQ(b->Owner(), owner);

    // Moving b from index 1 to 0 shifts a up: the order becomes b, a, c.
    b->SetComponentIndex(0);
    EXPECT_EQ(owner->Components(0), b);
    EXPECT_EQ(owner->Components(1), a);

    a->Free(); // a child freed by itself leaves its owner
    EXPECT_EQ(owner->ComponentCount(), 2);
    // Only indexes 0 and 1 remain, so index 2 raises EListError.
    EXPECT_THROW(owner->Components(2), EListError);

    gLog.clear();
    // The list is now b, c, and the owner frees from the end, so c goes first: gLog is "~c", "~b".
    owner->Free();
    EXPECT_EQ(gLog, (QStringList{"~c", "~b"}));
}

TEST(Component, InsertAndRemoveComponentMoveOwnershipAndNotify) {
    auto* owner = new TWatcher(nullptr);
    auto* other = new TComponent(nullptr);
    // Creating a child with an owner sends that owner one opInsert.
    auto* child = new TComponent(owner);
    EXPECT_EQ(owner->Inserted, 1);

    // Taking the child from its first owner sends that owner an opRemove, so Removed becomes 1.
    other->InsertComponent(child); // leaves the first owner
    EXPECT_EQ(owner->ComponentCount(), 0);
    EXPECT_EQ(owner->Removed, 1);
    EXPECT_EQ(child->Owner(), other);

    // After this the child has no owner, so it has to be freed by hand like the two owners.
    other->RemoveComponent(child);
    EXPECT_EQ(child->Owner(), nullptr);
    child->Free();
    other->Free();
    owner->Free();
}

TEST(Component, NameChecks) {
    auto* owner = new TComponent(nullptr);
    auto* a = new TComponent(owner);
    auto* b = new TComponent(owner);
    a->SetName("Button1");
    // The lookup ignores case, and an empty name never matches, even though b is still unnamed
    // here.
    EXPECT_EQ(owner->FindComponent("BUTTON1"), a);
    EXPECT_EQ(owner->FindComponent(""), nullptr);
    EXPECT_EQ(owner->FindComponent("Missing"), nullptr);

    struct Case {
        const char* name;
        const char* error; // nullptr: accepted
    } cases[] = {
        {"Edit_2", nullptr},
        {"_x", nullptr},
        {"", nullptr},
        {"1abc", "'1abc' is not a valid component name"},
        {"a b", "'a b' is not a valid component name"},
        {"a.b", "'a.b' is not a valid component name"},
        {"button1", "A component named button1 already exists"},
    };
    // Rejected names come after "", so each failure must leave b's name as "".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.error) {
            EXPECT_NO_THROW(b->SetName(c.name));
            EXPECT_EQ(b->Name(), QString(c.name));
        } else {
            const QString before = b->Name();
            try {
                b->SetName(c.name);
                ADD_FAILURE() << "accepted";
            } catch (const EComponentError& e) {
                EXPECT_EQ(e.Message(), QString(c.error));
            }
            EXPECT_EQ(b->Name(), before);
        }
    }
    // A rename clashes only with another component, so a may change the case of its own name.
    a->SetName("BUTTON1"); // a change of case only is no clash with itself
    EXPECT_EQ(a->Name(), "BUTTON1");

    // A named component cannot move into an owner that already has that name.
    auto* stranger = new TComponent(nullptr);
    stranger->SetName("button1");
    // The clash with a's "BUTTON1" is checked before the move, so stranger stays unowned and is
    // freed by hand.
    EXPECT_THROW(owner->InsertComponent(stranger), EComponentError);
    EXPECT_EQ(stranger->Owner(), nullptr);
    stranger->Free();
    owner->Free();
}

TEST(Component, FreeNotificationClearsReferencesWhicheverSideGoesFirst) {
    // Target freed first: the watcher's reference is cleared.
    {
        auto* target = new TComponent(nullptr);
        auto* watcher = new TWatcher(nullptr);
        watcher->SetTarget(target);
        // Adding a free-notification link puts csFreeNotification into the target's state.
        EXPECT_TRUE(target->ComponentState().Contains(csFreeNotification));
        target->Free();
        EXPECT_EQ(watcher->FTarget, nullptr);
        watcher->Free();
    }
    // Watcher freed first: the target must not call it later (ASan would see it).
    {
        auto* target = new TComponent(nullptr);
        auto* watcher = new TWatcher(nullptr);
        watcher->SetTarget(target);
        // The watcher going first has to take itself out of the target's list, or the target's
        // Free would notify freed memory.
        watcher->Free();
        target->Free();
    }
    // Plain delete instead of Free works as well.
    {
        auto* target = new TComponent(nullptr);
        auto* watcher = new TWatcher(nullptr);
        watcher->SetTarget(target);
        // Delete sends the same removal as Free.
        delete target;
        EXPECT_EQ(watcher->FTarget, nullptr);
        delete watcher;
    }
    // An override that skips the inherited Notification leaves no stale link behind.
    {
        auto* target = new TComponent(nullptr);
        auto* rude = new TRudeWatcher(nullptr);
        // Set by hand, as TRudeWatcher has no SetTarget.
        rude->FTarget = target;
        target->FreeNotification(rude);
        target->Free();
        EXPECT_EQ(rude->FTarget, nullptr);
        auto* second = new TComponent(nullptr);
        second->FreeNotification(rude);
        // second still links to rude when rude goes, so second->Free must no longer reach it.
        rude->Free();
        second->Free();
    }
}

TEST(Component, FreeNotificationAcrossAndWithinOwners) {
    // Different owners: the link is explicit.
    auto* ownerA = new TComponent(nullptr);
    auto* ownerB = new TComponent(nullptr);
    auto* watcher = new TWatcher(ownerA);
    auto* target = new TComponent(ownerB);
    watcher->SetTarget(target);
    // Freeing ownerB frees target, and the explicit link tells the watcher.
    ownerB->Free();
    EXPECT_EQ(watcher->FTarget, nullptr);
    ownerA->Free();

    // Same owner, target created after the watcher: freed first by the owner, and the owner
    // passes the removal on to the watcher.
    auto* owner = new TComponent(nullptr);
    auto* w = new TWatcher(owner);
    auto* t = new TComponent(owner);
    w->SetTarget(t);
    // t and w share an owner, and the owner passes t's removal on to w.
    t->Free();
    EXPECT_EQ(w->FTarget, nullptr);
    auto* t2 = new TComponent(owner);
    w->SetTarget(t2);
    owner->Free(); // frees t2 first, then w: no access to a freed object
}

TEST(Component, DestroyingStateReachesOwnedComponents) {
    // Static because a local class cannot use the enclosing function's automatic variables.
    static bool sawDestroying = false;
    struct TProbe : public TComponent {
        using TComponent::TComponent;
        ~TProbe() override { sawDestroying = ComponentState().Contains(csDestroying); }
    };
    auto* owner = new TComponent(nullptr);
    // The pointer is not kept; only the owner frees the probe.
    new TProbe(owner);
    owner->Free();
    EXPECT_TRUE(sawDestroying);
}

TEST(Component, AssignErrorNamesBothClasses) {
    // Both failures raise EConvertError naming the source ("nil" for nullptr, else its class) and
    // the target class.
    TComponent a(nullptr), b(nullptr);
    try {
        a.Assign(nullptr);
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "Cannot assign a nil to a TComponent");
    }
    TStringList list;
    try {
        a.Assign(&list);
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "Cannot assign a TStringList to a TComponent");
    }
}

class TRegisteredThing : public TComponent {
    KVT_CLASS(TRegisteredThing, TComponent)
public:
    using TComponent::TComponent;
};

// Not the same type, but its class info carries the registered name with the same ancestor, so
// registering it clashes with TRegisteredThing's class info and raises EFilerError.
struct TOtherThingName : public TComponent {
    using TComponent::TComponent;
    static const TClassInfo& StaticClassInfo() {
        static const TClassInfo ci{"TRegisteredThing", &TComponent::StaticClassInfo()};
        return ci;
    }
};

TEST(ClassRegistry, RegisterFindAndCreate) {
    // The registry is shared by the whole process, so this test expects the class unregistered at
    // the start and unregisters it at the end.
    EXPECT_EQ(GetClass("TRegisteredThing"), nullptr);
    try {
        FindClass("TRegisteredThing");
        FAIL();
    } catch (const EClassNotFound& e) {
        EXPECT_EQ(e.Message(), "Class TRegisteredThing not found");
    }

    RegisterComponentClass<TRegisteredThing>();
    // Lookups ignore case.
    TClass c = FindClass("tregisteredthing");
    ASSERT_EQ(c, &TRegisteredThing::StaticClassInfo());
    EXPECT_NE(GetClass("TComponent"), nullptr); // ancestors come along
    ASSERT_NE(c->Factory, nullptr);

    TComponent owner(nullptr);
    // The factory creates the instance under the given owner, which is on the stack and frees it
    // at scope end.
    TObject* made = c->Factory(&owner);
    EXPECT_EQ(made->ClassName(), "TRegisteredThing");
    EXPECT_EQ(owner.ComponentCount(), 1);

    // Registering the same class info again does not raise.
    EXPECT_NO_THROW(RegisterComponentClass<TRegisteredThing>()); // again: fine
    EXPECT_THROW(RegisterClass(TOtherThingName::StaticClassInfo()), EFilerError);

    UnRegisterClass(TRegisteredThing::StaticClassInfo());
    EXPECT_EQ(GetClass("TRegisteredThing"), nullptr);
}

} // namespace

namespace {

TEST(Component, DataModuleChildrenAndEvents) {
    QStringList log;
    // Handlers are set in the constructor and capture log by reference; log outlives dm because dm
    // is freed before the test ends.
    struct TModule : public TDataModule {
        explicit TModule(QStringList& l) : TDataModule(nullptr) {
            OnCreate = TNotifyEvent::Callable([&l](TObject*) { l << "create"; });
            OnDestroy = TNotifyEvent::Callable([&l](TObject*) { l << "destroy"; });
        }
    };
    auto* dm = Create<TModule>(log);
    auto* a = new TComponent(dm);
    auto* b = new TComponent(dm);
    std::vector<TComponent*> children;
    // The callback gets each component dm owns, in creation order.
    dm->GetChildren([&](TComponent* c) { children.push_back(c); }, dm);
    EXPECT_EQ(children, (std::vector<TComponent*>{a, b}));
    dm->Free();
    // Each event fires once: OnCreate at creation, OnDestroy on Free.
    EXPECT_EQ(log, (QStringList{"create", "destroy"}));
}

TEST(Component, ActionLinksAndTheActionComponentDoNotDangle) {
    auto* action = new TBasicAction(nullptr);
    int executed = 0;
    TComponent* seen = nullptr;
    action->OnExecute = TNotifyEvent::Callable([&](TObject* sender) {
        ++executed;
        seen = static_cast<TBasicAction*>(sender)->ActionComponent();
    });
    auto* client = new TComponent(nullptr);
    {
        TBasicActionLink link(client);
        link.SetAction(action);
        // During OnExecute the action's ActionComponent is the client passed to Execute;
        // afterwards it is back to nullptr.
        EXPECT_TRUE(link.Execute(client));
        EXPECT_EQ(executed, 1);
        EXPECT_EQ(seen, client);
        EXPECT_EQ(action->ActionComponent(), nullptr);

        action->SetActionComponent(client);
        // The action was set to point at client, and freeing client clears that pointer.
        client->Free(); // the action forgets it
        EXPECT_EQ(action->ActionComponent(), nullptr);

        action->Free(); // the link forgets the action
        EXPECT_EQ(link.Action(), nullptr);
        // With no action left, Execute returns false and runs no handler.
        EXPECT_FALSE(link.Execute());
    }
}

} // namespace
