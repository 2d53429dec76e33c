// TPersistent, TComponent (ownership, names, free notifications), TDataModule and the
// non-visual action classes.

#include "platform/classes/Classes.h"
#include "platform/classes/ComponentStreams.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>

// Keeps a tree of owned components. Each owner lists what it owns, tells that subtree of inserts
// and removals through Notification, and destroys its components last-created first when it goes.
// Free notifications link two components in both directions, so each hears when the other is
// destroyed. TearDown undoes every link once, whether Free reached it through BeforeDestruction or
// a plain delete reached it through the destructor, and it collects errors so that one raising
// step does not stop the rest. Names stay unique among an owner's components, compared without
// case, and ReadState and WriteState go through two global hooks that stream readers and writers
// install.
TReadComponentDataProc ReadComponentDataProc = nullptr;
// Both hooks stay null until a reader or writer is constructed; ReadState and WriteState do
// nothing while their hook is null.
TWriteComponentDataProc WriteComponentDataProc = nullptr;

namespace {
// Removes only the first match and does nothing when c is absent, so unlinking twice changes
// nothing the second time.
void EraseOne(std::vector<TComponent*>& v, TComponent* c) {
    auto it = std::find(v.begin(), v.end(), c);
    if (it != v.end()) v.erase(it);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// TPersistent

void TPersistent::Assign(TPersistent* Source) {
    // The source decides, through its AssignTo, how to fill this; a null source raises at once and
    // is named as nil.
    if (Source)
        Source->AssignTo(this);
    else
        AssignError(nullptr);
}

// The base AssignTo knows no destination type, so the error is raised from the destination's side
// with this as the source, e.g. "Cannot assign a TA to a TB".
void TPersistent::AssignTo(TPersistent* Dest) {
    Dest->AssignError(this);
}

void TPersistent::AssignError(TPersistent* Source) {
    const String source = Source ? Source->ClassName() : QStringLiteral("nil");
    throw EConvertError(QStringLiteral("Cannot assign a %1 to a %2").arg(source, ClassName()));
}

void TPersistent::DefineProperties(TFiler*) {}

TPersistent* TPersistent::GetOwner() {
    return nullptr;
}

// Prefixes the owner's path when that path is non-empty; e.g. owner path "Form1" and class TFont
// give "Form1.TFont", and with no owner the class name stands alone.
String TPersistent::GetNamePath() {
    String result = ClassName();
    if (TPersistent* owner = GetOwner()) {
        const String s = owner->GetNamePath();
        if (!s.isEmpty()) result = s + '.' + result;
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// TComponent

TComponent::TComponent(TComponent* AOwner) {
    // Insertion runs inside the base constructor, so the owner's ValidateInsert and Notification
    // see a component whose derived parts are not yet constructed.
    if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
    // Free() tore down in BeforeDestruction (where notifications may raise); a plain delete
    // still must unlink, but reports what raises instead of passing it on.
    DestructorCleanup(this, [this] { TearDown(); });
}

// Marks the whole owned subtree as destroying before any notification goes out; the destructor
// that follows finds FTornDown set and skips a second teardown.
void TComponent::BeforeDestruction() {
    if (!FComponentState.Contains(csDestroying)) Destroying();
    TearDown();
}

// Runs once, from Free() (object whole) or from the destructor (fallback for a plain delete).
void TComponent::TearDown() {
    if (FTornDown) return;
    FTornDown = true;
    if (!FComponentState.Contains(csDestroying)) Destroying();
    // A step that raises does not stop the others (a linked component left untold would keep a
    // dangling pointer); the first error is raised at the end.
    std::exception_ptr failure;
    // Runs one step and keeps only the first exception, so later steps still run.
    const auto step = [&failure](auto&& f) {
        try {
            f();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    };
    // Tell every linked component, dropping the link on both sides first so that an override
    // of Notification that does not call the inherited one leaves nothing dangling.
    while (!FFreeNotifies.empty()) {
        TComponent* other = FFreeNotifies.back();
        FFreeNotifies.pop_back();
        EraseOne(other->FFreeNotifies, this);
        step([&] { other->Notification(this, opRemove); });
    }
    step([&] { DestroyComponents(); });
    // Goes through RemoveComponent so the owner's rename check and its subtree's Notification see
    // the removal.
    if (FOwner) step([&] { FOwner->RemoveComponent(this); });
    if (FOwner) FOwner->Remove(this); // also when the owner's notification raised first
    // Pending cross-root fixups naming this as instance, root or component are dropped, so
    // GlobalFixupReferences never reaches it once it is gone.
    RemoveFixupReferences(this);
    if (failure) std::rethrow_exception(failure);
}

// Index must lie in [0, ComponentCount()); any other value is passed with the index to
// TList::Error.
TComponent* TComponent::Components(int Index) const {
    if (Index < 0 || Index >= ComponentCount())
        TList::Error(QStringLiteral("List index out of bounds (%d)"), Index);
    return FComponents[size_t(Index)];
}

// Linear search of the owner's list; gives -1 without an owner or when this is not found.
int TComponent::ComponentIndex() const {
    if (!FOwner) return -1;
    auto& v = FOwner->FComponents;
    auto it = std::find(v.begin(), v.end(), this);
    return it == v.end() ? -1 : int(it - v.begin());
}

// Clamps Value into the list and moves this there, shifting the others; with 3 components, Value 7
// becomes 2 and Value -1 becomes 0.
void TComponent::SetComponentIndex(int Value) {
    if (!FOwner) return;
    int cur = ComponentIndex();
    if (cur < 0) return;
    auto& v = FOwner->FComponents;
    const int count = int(v.size());
    if (Value < 0) Value = 0;
    if (Value >= count) Value = count - 1;
    if (Value == cur) return;
    v.erase(v.begin() + cur);
    v.insert(v.begin() + Value, this);
}

// Insert and Remove only edit the list and the owner pointer, with no checks or notifications;
// InsertComponent and RemoveComponent wrap them.
void TComponent::Insert(TComponent* AComponent) {
    FComponents.push_back(AComponent);
    AComponent->FOwner = this;
}

void TComponent::Remove(TComponent* AComponent) {
    AComponent->FOwner = nullptr;
    EraseOne(FComponents, AComponent);
}

// All checks run before anything changes, so a raising check leaves the component with its old
// owner; a component already owned here is left as it is.
void TComponent::InsertComponent(TComponent* AComponent) {
    if (!AComponent || AComponent->FOwner == this) return;
    AComponent->ValidateContainer(this);
    // ValidateRename's own clash test covers only components already owned here, which this one is
    // not yet, so this call lets overrides object and the test below enforces uniqueness.
    ValidateRename(AComponent, String(), AComponent->FName);
    // A name must stay unique among the owner's components, also for a component that moves in.
    if (!AComponent->FName.isEmpty() && FindComponent(AComponent->FName))
        throw EComponentError(QStringLiteral("A component named %1 already exists").arg(AComponent->FName));
    // Leaving the old owner first notifies that owner's subtree of the removal.
    if (AComponent->FOwner) AComponent->FOwner->RemoveComponent(AComponent);
    Insert(AComponent);
    if (FComponentState.Contains(csDesigning)) AComponent->SetDesigning(true);
    Notification(AComponent, opInsert);
}

// Only this owner's components are removed; Notification runs while the component is still owned,
// so handlers can still reach it through the owner.
void TComponent::RemoveComponent(TComponent* AComponent) {
    if (!AComponent || AComponent->FOwner != this) return;
    ValidateRename(AComponent, AComponent->FName, String());
    Notification(AComponent, opRemove);
    Remove(AComponent);
}

void TComponent::DestroyComponents() {
    // Last created first, as the platform does.
    std::exception_ptr failure;
    while (!FComponents.empty()) {
        TComponent* instance = FComponents.back();
        // Components that asked for free notifications, or every component when this owner is both
        // designing and inline, go through RemoveComponent so the subtree is told; the rest are
        // only unlinked.
        if (instance->FComponentState.Contains(csFreeNotification) ||
            (FComponentState * TComponentState{csDesigning, csInline}) ==
                TComponentState{csDesigning, csInline}) {
            try {
                RemoveComponent(instance);
            } catch (...) {
                if (!failure) failure = std::current_exception();
            }
        }
        // Unlinks when RemoveComponent was skipped or raised before its own Remove, so the
        // instance's teardown finds no owner and leaves this list alone while it is being emptied.
        if (instance->FOwner == this) Remove(instance);
        // One that raises while it goes is freed all the same, and so are the others; the
        // first error is raised at the end.
        try {
            instance->BeforeDestruction();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
        // Once BeforeDestruction has run TearDown, the destructor finds FTornDown set and does not
        // repeat it.
        delete instance;
    }
    if (failure) std::rethrow_exception(failure);
}

// Flags this and its whole owned subtree; the early return keeps a second call from walking the
// tree again.
void TComponent::Destroying() {
    if (FComponentState.Contains(csDestroying)) return;
    FComponentState.Include(csDestroying);
    for (TComponent* c : FComponents)
        c->Destroying();
}

// Compares without case through SameText; an empty name never matches, so any number of unnamed
// components can share an owner.
TComponent* TComponent::FindComponent(const String& AName) const {
    if (AName.isEmpty()) return nullptr;
    for (TComponent* c : FComponents)
        if (SameText(c->FName, AName)) return c;
    return nullptr;
}

// An empty name skips the identifier check, so a name can always be cleared; an unowned component
// calls its own ValidateRename with no component, which never raises in the base class.
void TComponent::SetName(const String& NewName) {
    if (FName == NewName) return;
    if (!NewName.isEmpty() && !IsValidIdent(NewName))
        throw EComponentError(QStringLiteral("'%1' is not a valid component name").arg(NewName));
    if (FOwner)
        FOwner->ValidateRename(this, FName, NewName);
    else
        ValidateRename(nullptr, FName, NewName);
    ChangeName(NewName);
}

void TComponent::ChangeName(const String& NewName) {
    FName = NewName;
}

// Raises only for a component owned here whose name changes other than in case and clashes with a
// sibling; "Button1" to "BUTTON1" passes because SameText treats them as equal.
void TComponent::ValidateRename(TComponent* AComponent, const String& CurName, const String& NewName) {
    if (AComponent && !SameText(CurName, NewName) && AComponent->FOwner == this && FindComponent(NewName))
        throw EComponentError(QStringLiteral("A component named %1 already exists").arg(NewName));
}

// The component asks the container, through the container's ValidateInsert, whether it may go in;
// the base accepts every component.
void TComponent::ValidateContainer(TComponent* AComponent) {
    AComponent->ValidateInsert(this);
}

void TComponent::ValidateInsert(TComponent*) {}

void TComponent::SetSubComponent(bool IsSubComponent) {
    if (IsSubComponent)
        FComponentStyle.Include(csSubComponent);
    else
        FComponentStyle.Exclude(csSubComponent);
}

// Records the link only when the two do not share an owner, or this has none, since siblings
// already hear of each other's removal through the owner's Notification. The mutual call adds the
// reverse link and stops on its next round: A adds B, B adds A, A finds B present.
// csFreeNotification is set either way.
void TComponent::FreeNotification(TComponent* AComponent) {
    if (!AComponent || AComponent == this) return;
    if (!FOwner || AComponent->FOwner != FOwner) {
        if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end()) {
            FFreeNotifies.push_back(AComponent);
            AComponent->FreeNotification(this);
        }
    }
    FComponentState.Include(csFreeNotification);
}

void TComponent::RemoveNotification(TComponent* AComponent) {
    EraseOne(FFreeNotifies, AComponent);
}

// Drops the link on both sides; a side that is not linked stays as it is.
void TComponent::RemoveFreeNotification(TComponent* AComponent) {
    if (!AComponent) return;
    RemoveNotification(AComponent);
    AComponent->RemoveNotification(this);
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
    // A removed component loses any free-notification link with this, and the notice then goes to
    // the whole owned subtree.
    if (Operation == opRemove && AComponent) RemoveFreeNotification(AComponent);
    // Owned components may be removed by the notification itself: walk backwards and keep
    // the index inside the list as it shrinks.
    int i = int(FComponents.size()) - 1;
    while (i >= 0) {
        FComponents[size_t(i)]->Notification(AComponent, Operation);
        --i;
        // E.g. size 5 at i=4: if that child's call removes two components the size is 3, so i
        // becomes 3 and is pulled back to 2.
        if (i >= int(FComponents.size())) i = int(FComponents.size()) - 1;
    }
}

// Clears csLoading; the reader calls Loaded only after it has resolved component references.
void TComponent::Loaded() {
    FComponentState.Exclude(csLoading);
}

void TComponent::Updating() {
    FComponentState.Include(csUpdating);
}

void TComponent::Updated() {
    FComponentState.Exclude(csUpdating);
}

// By default a component streams no children; TDataModule yields its unparented components.
void TComponent::GetChildren(TGetChildProc, TComponent*) {}

TComponent* TComponent::GetChildOwner() {
    return nullptr;
}

TComponent* TComponent::GetChildParent() {
    return this;
}

void TComponent::SetChildOrder(TComponent*, int) {}

TComponent* TComponent::GetParentComponent() const {
    return nullptr;
}

bool TComponent::HasParent() const {
    return false;
}

void TComponent::SetParentComponent(TComponent*) {}

// Reading goes through the hook a TReader installs, which reads this component's properties and
// children.
void TComponent::ReadState(TReader* Reader) {
    if (ReadComponentDataProc) ReadComponentDataProc(Reader, this);
}

void TComponent::WriteState(TWriter* Writer) {
    if (WriteComponentDataProc) WriteComponentDataProc(Writer, this);
}

void TComponent::SetAncestor(bool Value) {
    if (Value)
        FComponentState.Include(csAncestor);
    else
        FComponentState.Exclude(csAncestor);
    for (TComponent* c : FComponents)
        c->SetAncestor(Value);
}

// Changes only this component unless SetChildren is set, in which case the whole owned subtree
// follows.
void TComponent::SetDesigning(bool Value, bool SetChildren) {
    if (Value)
        FComponentState.Include(csDesigning);
    else
        FComponentState.Exclude(csDesigning);
    if (SetChildren)
        for (TComponent* c : FComponents)
            c->SetDesigning(Value, true);
}

// The action decides through HandlesTarget; the base TBasicAction accepts no target, so this
// returns false unless an override accepts the component.
bool TComponent::ExecuteAction(TBasicAction* Action) {
    if (Action && Action->HandlesTarget(this)) {
        Action->ExecuteTarget(this);
        return true;
    }
    return false;
}

bool TComponent::UpdateAction(TBasicAction* Action) {
    if (Action && Action->HandlesTarget(this)) {
        Action->UpdateTarget(this);
        return true;
    }
    return false;
}

// A component's path is its bare name, not qualified by its owner.
String TComponent::GetNamePath() {
    return FName;
}

// ---------------------------------------------------------------------------------------------
// TDataModule

namespace {
// Data modules add themselves when constructed and leave when destroyed; the list is a
// function-local static, so it exists before first use.
std::vector<TDataModule*>& DataModuleList() {
    static std::vector<TDataModule*> v;
    return v;
}
void ForgetDataModule(TDataModule* m) {
    auto& v = DataModuleList();
    v.erase(std::remove(v.begin(), v.end(), m), v.end());
}
} // namespace

// Returns the first named module, in construction order, whose name matches without case; unnamed
// modules never match.
TDataModule* FindDataModule(const String& Name) {
    for (TDataModule* m : DataModuleList())
        if (!m->Name().isEmpty() && SameText(m->Name(), Name)) return m;
    return nullptr;
}

TDataModule::TDataModule(TComponent* AOwner) : TComponent(AOwner) {
    DataModuleList().push_back(this);
}

// A plain delete skips BeforeDestruction, so OnDestroy runs here instead; FDestroyCalled keeps it
// to one call, and its errors are reported rather than passed out of the destructor.
TDataModule::~TDataModule() {
    ForgetDataModule(this);
    if (!FDestroyCalled && OnDestroy) {
        FDestroyCalled = true;
        DestructorCleanup(this, [this] { OnDestroy(this); });
    }
}

// OnCreate fires only after the whole object, derived parts included, is constructed.
void TDataModule::AfterConstruction() {
    TComponent::AfterConstruction();
    if (OnCreate) OnCreate(this);
}

void TDataModule::BeforeDestruction() {
    // Leaves the global list first, so FindDataModule no longer returns a module on its way out;
    // Destroying marks the subtree before OnDestroy runs.
    ForgetDataModule(this);
    if (!FDestroyCalled) {
        FDestroyCalled = true;
        Destroying();
        if (OnDestroy) OnDestroy(this);
    }
    TComponent::BeforeDestruction();
}

void TDataModule::GetChildren(TGetChildProc Proc, TComponent* Root) {
    TComponent::GetChildren(Proc, Root);
    // Only when this module is the root being streamed; components with a parent are streamed by
    // that parent instead.
    if (Root != this) return;
    for (int i = 0; i < ComponentCount(); ++i) {
        TComponent* c = Components(i);
        if (!c->HasParent()) Proc(c);
    }
}

// ---------------------------------------------------------------------------------------------
// Actions

TBasicActionLink::TBasicActionLink(TObject* AClient) {
    // Called from the constructor, so this base version runs even where a derived class overrides
    // AssignClient.
    AssignClient(AClient);
}

TBasicActionLink::~TBasicActionLink() {
    // Leaves the action's client list, so the action cannot call back into a destroyed link.
    if (FAction) FAction->UnRegisterChanges(this);
}

void TBasicActionLink::AssignClient(TObject*) {}

void TBasicActionLink::Change() {
    if (!OnChange) return;
    const TNotifyEvent handler = OnChange; // the handler may free this link
    handler(FAction);
}

// Switching actions unregisters from the old one first; RegisterChanges also sets FAction and
// ignores a link that is already registered.
void TBasicActionLink::SetAction(TBasicAction* Value) {
    if (Value == FAction) return;
    if (FAction) FAction->UnRegisterChanges(this);
    FAction = Value;
    if (Value) Value->RegisterChanges(this);
}

bool TBasicActionLink::Execute(TComponent* AComponent) {
    TBasicAction* action = FAction;
    if (!action) return false;
    // The action component is held only while the handler runs; SetActionComponent also asks for
    // its free notification, so it is cleared if the component is freed meanwhile.
    action->SetActionComponent(AComponent);
    // The handler may free the action, this link (with its client) or both: afterwards only
    // the action is touched, and only while it is there.
    TFreeWatch watch(action->Watched());
    return TryFinally([&] { return action->Execute(); },
                      [&] {
                          if (!watch.Freed()) action->SetActionComponent(nullptr);
                      });
}

bool TBasicActionLink::Update() {
    return FAction && FAction->Update();
}

TBasicAction::TBasicAction(TComponent* AOwner) : TComponent(AOwner) {}

TBasicAction::~TBasicAction() {
    // Links still registered have their FAction nulled, so their destructors do not unregister
    // from a destroyed action.
    FClients.ForEach([](TBasicActionLink* link) { link->FAction = nullptr; });
    FClients.Clear();
}

// Base actions accept no target; ExecuteTarget and UpdateTarget below do nothing.
bool TBasicAction::HandlesTarget(TObject*) {
    return false;
}

void TBasicAction::UpdateTarget(TObject*) {}

void TBasicAction::ExecuteTarget(TObject*) {}

// A handler runs from a copy of the event: one that frees the action keeps what it holds until
// it returns.
bool TBasicAction::Execute() {
    // Returns true only when a handler ran.
    if (!OnExecute) return false;
    const TNotifyEvent handler = OnExecute;
    handler(this);
    return true;
}

bool TBasicAction::Update() {
    if (!OnUpdate) return false;
    const TNotifyEvent handler = OnUpdate;
    handler(this);
    return true;
}

void TBasicAction::Change() {
    // The action has changed already: every link hears of it whatever one of them raises, unless
    // OnChange freed the action with its links' list.
    TNoticeErrors errors;
    TFreeWatch watch(FWatched);
    if (OnChange) {
        const TNotifyEvent handler = OnChange;
        errors.Run([&] { handler(this); });
    }
    if (!watch.Freed())
        errors.Run([&] { FClients.NotifyAll([](TBasicActionLink* link) { link->Change(); }); });
    errors.Raise();
}

// Null and already registered links are ignored; the link's FAction is pointed here directly.
void TBasicAction::RegisterChanges(TBasicActionLink* Value) {
    if (!Value || FClients.Contains(Value)) return;
    Value->FAction = this;
    FClients.Add(Value);
}

// Only a link found in the list has its FAction cleared.
void TBasicAction::UnRegisterChanges(TBasicActionLink* Value) {
    if (!FClients.Remove(Value)) return;
    Value->FAction = nullptr;
}

// Moves the free-notification link from the old component to the new one, so Notification clears
// FActionComponent if the component is freed while held.
void TBasicAction::SetActionComponent(TComponent* Value) {
    if (FActionComponent == Value) return;
    if (FActionComponent) FActionComponent->RemoveFreeNotification(this);
    FActionComponent = Value;
    if (FActionComponent) FActionComponent->FreeNotification(this);
}

void TBasicAction::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    // The base call has already dropped the link; this forgets the pointer.
    if (Operation == opRemove && AComponent == FActionComponent) FActionComponent = nullptr;
}
