// Check list box over checkable list-widget items.

#include "platform/ui/CheckLst.h"

#include "platform/ui/WindowBridge.h"

#include <QListWidget>

namespace {
Qt::CheckState ToQt(TCheckBoxState s) {
    return s == cbChecked ? Qt::Checked : s == cbGrayed ? Qt::PartiallyChecked : Qt::Unchecked;
}
} // namespace

TCheckListBox::TCheckListBox(TComponent* AOwner) : TCustomListBox(AOwner) {}

// Every accessor calls this first, so an index outside the items throws EListError before any item
// data is read.
void TCheckListBox::Check(int Index) const {
    if (Index < 0 || Index >= FItems->Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
}

void TCheckListBox::InitWidget() {
    TCustomListBox::InitWidget();
    QListWidget* l = List();
    // Check states set by SyncChecks raise itemChanged too; while FSyncing is nonzero they are
    // ignored, so code-set states never count as user toggles.
    QObject::connect(l, &QListWidget::itemChanged, l, Guarded([this, l](QListWidgetItem* it) {
                         if (!FSyncing) WidgetItemChanged(l->row(it));
                     }));
    SyncChecks();
}

// The widget reports any change of an item (its text too); only a check state that differs
// from the kept one is the user's toggle.
void TCheckListBox::WidgetItemChanged(int Index) {
    QListWidget* l = List();
    if (!l || Index < 0 || Index >= FItems->Count() || Index >= l->count()) return;
    // A kept state that already matches the widget means the change was not a toggle, such as a
    // text change.
    if (l->item(Index)->checkState() == ToQt(State(Index))) return;
    // A press on an item's box selects the item first, as on the platform: the handlers of the
    // toggle see the toggled item as the list's current one.
    if (!FMultiSelect && l->currentRow() != Index) {
        l->setCurrentRow(Index);
        l->setProperty("kvt_pressSelected", true); // the click has notified
    }
    UserToggled(Index);
}

// Does nothing while FUpdating is set. ItemsUpdating calls this again after passing the flag to
// the base class. The loop stops at whichever is shorter, the widget's rows or the items.
void TCheckListBox::SyncChecks() {
    QListWidget* l = List();
    if (!l || FUpdating) return;
    ++FSyncing;
    for (int i = 0; i < l->count() && i < FItems->Count(); ++i) {
        QListWidgetItem* it = l->item(i);
        Qt::ItemFlags f = it->flags() | Qt::ItemIsUserCheckable;
        if (ItemEnabled(i))
            f |= Qt::ItemIsEnabled;
        else
            f &= ~Qt::ItemIsEnabled;
        it->setFlags(f);
        // The widget's check state comes only from the kept item data, so the flags and boxes
        // always follow State and ItemEnabled.
        it->setCheckState(ToQt(State(i)));
    }
    --FSyncing;
}

bool TCheckListBox::Checked(int Index) const {
    return State(Index) == cbChecked;
}
void TCheckListBox::SetChecked(int Index, bool v) {
    SetState(Index, v ? cbChecked : cbUnchecked);
}
TCheckBoxState TCheckListBox::State(int Index) const {
    Check(Index);
    // The low two bits of the item's data hold the state. For example, data 5 is state value 1
    // with DisabledFlag set.
    return TCheckBoxState(FItems->ItemData(Index) & StateMask);
}
void TCheckListBox::SetState(int Index, TCheckBoxState v) {
    Check(Index);
    // The other bits, DisabledFlag included, are kept.
    FItems->SetItemData(Index, (FItems->ItemData(Index) & ~StateMask) | uint32_t(v));
    SyncChecks();
}
bool TCheckListBox::ItemEnabled(int Index) const {
    Check(Index);
    return !(FItems->ItemData(Index) & DisabledFlag);
}
void TCheckListBox::SetItemEnabled(int Index, bool v) {
    Check(Index);
    uint32_t d = FItems->ItemData(Index);
    FItems->SetItemData(Index, v ? d & ~DisabledFlag : d | DisabledFlag);
    SyncChecks();
}

// The cycle is: unchecked goes to grayed when AllowGrayed is set and to checked otherwise; checked
// goes to unchecked; grayed goes to checked. With AllowGrayed set that runs unchecked, grayed,
// checked, unchecked.
void TCheckListBox::UserToggled(int Index) {
    if (Index < 0 || Index >= FItems->Count()) return;
    TCheckBoxState s = State(Index);
    switch (s) {
    case cbUnchecked:
        s = FAllowGrayed ? cbGrayed : cbChecked;
        break;
    case cbChecked:
        s = cbUnchecked;
        break;
    case cbGrayed:
        s = cbChecked;
        break;
    }
    // This path writes the data itself instead of calling SetState, and it is the only one that
    // ends in ClickCheck and fires OnClickCheck.
    FItems->SetItemData(Index, (FItems->ItemData(Index) & ~StateMask) | uint32_t(s));
    SyncChecks();
    ClickCheck();
}

void TCheckListBox::ClickCheck() {
    if (OnClickCheck) OnClickCheck(this);
}

void TCheckListBox::ItemsInserted(int Index) {
    TCustomListBox::ItemsInserted(Index);
    SyncChecks();
}
void TCheckListBox::ItemChanged(int Index) {
    TCustomListBox::ItemChanged(Index);
    SyncChecks();
}
void TCheckListBox::ItemsUpdating(bool Updating) {
    TCustomListBox::ItemsUpdating(Updating);
    SyncChecks();
}
