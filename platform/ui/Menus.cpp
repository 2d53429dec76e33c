// Menu items, pop-up and main menus over QMenu/QMenuBar, and short cuts.

#include "platform/ui/Menus.h"

#include "platform/rtl/SysUtils.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/WindowBridge.h"

#include <QActionGroup>
#include <QApplication>
#include <QEventLoop>
#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPixmap>

namespace {
// Created on first use; while it holds a function, Popup asks it for the chosen item and shows no
// QMenu.
TPopupMenuHook& PopupHook() {
    static TPopupMenuHook h;
    return h;
}
// Each menu item's command number comes from this one counter, incremented before it is returned,
// so the first item gets 1; FindItem with Kind 0 searches these numbers.
Word NextCommand() {
    static Word n = 0;
    return ++n;
}

struct TKeyName {
    Word Key;
    const char* Name;
};
// Names for keys that are neither letters, digits nor F keys; ShortCutToText and TextToShortCut
// both read them, so a name added here works in both directions.
const TKeyName KeyNames[] = {
    {VK_BACK, "BkSp"},   {VK_TAB, "Tab"},        {VK_RETURN, "Enter"}, {VK_ESCAPE, "Esc"},
    {VK_SPACE, "Space"}, {VK_PRIOR, "PgUp"},     {VK_NEXT, "PgDn"},    {VK_END, "End"},
    {VK_HOME, "Home"},   {VK_LEFT, "Left"},      {VK_UP, "Up"},        {VK_RIGHT, "Right"},
    {VK_DOWN, "Down"},   {VK_INSERT, "Ins"},     {VK_DELETE, "Del"},   {VK_MULTIPLY, "Num *"},
    {VK_ADD, "Num +"},   {VK_SUBTRACT, "Num -"}, {VK_DIVIDE, "Num /"},
};
} // namespace

void SetPopupMenuHook(TPopupMenuHook Hook) {
    PopupHook() = std::move(Hook);
}

TShortCut ShortCut(Word Key, TShiftState Shift) {
    // A key with any bit above the low byte cannot be encoded and gives 0, meaning no short cut;
    // the modifiers are ORed into the high bits, e.g. 'S' with ssCtrl gives 'S' | scCtrl.
    if (Key & 0xFF00) return 0;
    TShortCut r = Key;
    if (Shift.Contains(ssShift)) r |= scShift;
    if (Shift.Contains(ssCtrl)) r |= scCtrl;
    if (Shift.Contains(ssAlt)) r |= scAlt;
    return r;
}
namespace {
String KeyName(Word k) {
    if ((k >= 'A' && k <= 'Z') || (k >= '0' && k <= '9')) return QString(QChar(k));
    // F keys are numbered from VK_F1, e.g. VK_F1 + 4 gives "F5"; 24 are covered.
    if (k >= VK_F1 && k <= VK_F1 + 23) return QStringLiteral("F%1").arg(k - VK_F1 + 1);
    for (auto& n : KeyNames)
        if (n.Key == k) return QString::fromLatin1(n.Name);
    // An empty name means the key has no text: ShortCutToText then returns empty and
    // TextToShortCut never matches it.
    return {};
}
} // namespace
String ShortCutToText(TShortCut s) {
    // Only the low byte names the key; modifiers always come out in the order Shift, Ctrl, Alt,
    // whatever order they were parsed in.
    String name = KeyName(s & 0xFF);
    if (name.isEmpty()) return {};
    String r;
    if (s & scShift) r += QStringLiteral("Shift+");
    if (s & scCtrl) r += QStringLiteral("Ctrl+");
    if (s & scAlt) r += QStringLiteral("Alt+");
    return r + name;
}
TShortCut TextToShortCut(const String& Text) {
    String t = Text;
    TShortCut mods = 0;
    // Prefixes are stripped repeatedly, in any order and case: "ctrl+shift+a" leaves mods
    // Ctrl|Shift and t "a".
    for (;;) {
        if (t.startsWith(QStringLiteral("Shift+"), Qt::CaseInsensitive))
            mods |= scShift, t = t.mid(6);
        else if (t.startsWith(QStringLiteral("Ctrl+"), Qt::CaseInsensitive))
            mods |= scCtrl, t = t.mid(5);
        else if (t.startsWith(QStringLiteral("Alt+"), Qt::CaseInsensitive))
            mods |= scAlt, t = t.mid(4);
        else
            break;
    }
    // Reverse lookup by naming every key code 1..255 and comparing case-insensitively; "a" matches
    // 'A'. An unknown key name returns 0 even when modifiers were parsed.
    for (int k = 1; k < 256; ++k)
        if (String n = KeyName(Word(k)); !n.isEmpty() && n.compare(t, Qt::CaseInsensitive) == 0)
            return TShortCut(k | mods);
    return 0;
}
String StripHotkey(const String& Text) {
    String r;
    for (int i = 0; i < Text.size(); ++i) {
        // A single & marks the hotkey and is dropped, && stands for a literal &: "Save && E&xit"
        // gives "Save & Exit"; a trailing lone & is dropped.
        if (Text[i] == QLatin1Char('&')) {
            if (i + 1 < Text.size() && Text[i + 1] == QLatin1Char('&')) r += QLatin1Char('&'), ++i;
            continue;
        }
        r += Text[i];
    }
    return r;
}

// ---------------------------------------------------------------------------------------------
TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner), FCommand(NextCommand()) {}

TMenuItem::~TMenuItem() {
    // Detaches from the parent first, then detaches every child; children with an owner are left
    // for that owner to free, the rest are deleted here.
    if (FParent) DestructorCleanup(this, [this] { FParent->Remove(this); });
    while (!FItems.empty()) {
        TMenuItem* i = FItems.back();
        FItems.pop_back();
        i->FParent = nullptr;
        if (!i->Owner()) delete i;
    }
}

void TMenuItem::SetCaption(const String& v) {
    FCaption = v;
}
void TMenuItem::SetChecked(bool v) {
    if (FChecked == v) return;
    FChecked = v;
    // Only siblings under the same parent with the same group index are unchecked; their FChecked
    // is set directly, so no further sibling pass runs.
    if (v && FRadioItem) TurnSiblingsOff();
}
void TMenuItem::TurnSiblingsOff() {
    if (!FParent) return;
    for (auto* i : FParent->FItems)
        if (i != this && i->FRadioItem && i->FGroupIndex == FGroupIndex) i->FChecked = false;
}

TMenuItem* TMenuItem::Items(int Index) const {
    // Both Delete and Remove rely on this range check, so they throw before touching FItems.
    if (Index < 0 || Index >= int(FItems.size())) throw EMenuError(QStringLiteral("Menu index out of range"));
    return FItems[size_t(Index)];
}
void TMenuItem::Add(TMenuItem* Item) {
    Insert(Count(), Item);
}
void TMenuItem::Add(const std::vector<TMenuItem*>& Items) {
    for (auto* i : Items)
        Add(i);
}
void TMenuItem::Insert(int Index, TMenuItem* Item) {
    if (!Item) return;
    // An item can be in one menu only; Remove or Delete it first. Index may equal Count, which
    // appends.
    if (Item->FParent) throw EMenuError(QStringLiteral("Menu inserted twice"));
    if (Index < 0 || Index > Count()) throw EMenuError(QStringLiteral("Menu index out of range"));
    FItems.insert(FItems.begin() + Index, Item);
    Item->FParent = this;
}
// Detaches without freeing, so the caller now owns the item; Clear, by contrast, frees each child.
void TMenuItem::Delete(int Index) {
    TMenuItem* i = Items(Index);
    FItems.erase(FItems.begin() + Index);
    i->FParent = nullptr;
}
void TMenuItem::Remove(TMenuItem* Item) {
    int i = IndexOf(Item);
    if (i < 0) throw EMenuError(QStringLiteral("Sub-menu is not in menu"));
    Delete(i);
}
void TMenuItem::Clear() {
    while (!FItems.empty()) {
        TMenuItem* i = FItems.back();
        FItems.pop_back();
        i->FParent = nullptr;
        i->Free();
    }
}
int TMenuItem::IndexOf(TMenuItem* Item) const {
    auto it = std::find(FItems.begin(), FItems.end(), Item);
    return it == FItems.end() ? -1 : int(it - FItems.begin());
}
// Searches direct children only, ignoring hotkey markers and case on both sides; the first match
// wins.
TMenuItem* TMenuItem::Find(const String& ACaption) const {
    String c = StripHotkey(ACaption);
    for (auto* i : FItems)
        if (StripHotkey(i->FCaption).compare(c, Qt::CaseInsensitive) == 0) return i;
    return nullptr;
}
// Only a TMenu's root item has FMenu set, so an item in a tree not attached to a menu yields null.
TMenu* TMenuItem::GetParentMenu() const {
    const TMenuItem* i = this;
    while (i->FParent)
        i = i->FParent;
    return i->FMenu;
}
// Disabled items ignore clicks; AutoCheck toggles before OnClick runs, so the handler sees the new
// state, and OnClick takes precedence over the action.
void TMenuItem::Click() {
    if (!FEnabled) return;
    if (FAutoCheck) SetChecked(!FChecked);
    if (OnClick)
        OnClick(this);
    else if (FAction)
        FAction->Execute();
}
TBitmap* TMenuItem::Bitmap() {
    if (!FBitmap) FBitmap = std::make_unique<TBitmap>();
    return FBitmap.get();
}
// Null drops the bitmap; otherwise the picture is copied into the item's own bitmap, created on
// demand.
void TMenuItem::SetBitmap(TBitmap* v) {
    if (!v) {
        FBitmap.reset();
        return;
    }
    Bitmap()->Assign(v);
}
void TMenuItem::SetAction(TBasicAction* v) {
    if (FAction == v) return;
    if (FAction) FAction->RemoveFreeNotification(this);
    FAction = v;
    // The free notification lets Notification clear FAction when the action is freed first.
    if (FAction) FAction->FreeNotification(this);
}
void TMenuItem::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FAction) FAction = nullptr;
}
TComponent* TMenuItem::GetParentComponent() const {
    // Items directly under a menu report the menu as parent, hiding its ownerless root item.
    if (FParent && FParent->FMenu) return FParent->FMenu;
    return FParent;
}
void TMenuItem::SetParentComponent(TComponent* Value) {
    // Detaches first because Insert throws for an item that still has a parent.
    if (FParent) FParent->Remove(this);
    if (auto* m = dynamic_cast<TMenu*>(Value))
        m->Items()->Add(this);
    else if (auto* i = dynamic_cast<TMenuItem*>(Value))
        i->Add(this);
}

// ---------------------------------------------------------------------------------------------
TMenu::TMenu(TComponent* AOwner) : TComponent(AOwner) {
    // The root item has no owner: the menu alone deletes it, and FMenu marks it as the root for
    // GetParentMenu.
    FItems = new TMenuItem(nullptr);
    FItems->FMenu = this;
}
TMenu::~TMenu() {
    delete FItems;
}
void TMenu::SetImages(TCustomImageList* v) {
    if (FImages) FImages->RemoveFreeNotification(this);
    FImages = v;
    if (v) v->FreeNotification(this);
}
void TMenu::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FImages) FImages = nullptr;
    // The control that popped a menu up may be freed while the menu lives on (a menu shared by
    // several controls): it is forgotten then, however it was freed.
    if (auto* popup = dynamic_cast<TPopupMenu*>(this);
        popup && Operation == opRemove && AComponent == popup->PopupComponent())
        popup->SetPopupComponent(nullptr);
}
namespace {
// Depth-first; a hidden or disabled item hides its whole subtree, and a zero short cut never
// matches.
TMenuItem* FindShortCut(TMenuItem* root, TShortCut s) {
    for (int i = 0; i < root->Count(); ++i) {
        TMenuItem* it = root->Items(i);
        if (!it->Visible() || !it->Enabled()) continue;
        if (it->ShortCut() == s && s != 0) return it;
        if (TMenuItem* f = FindShortCut(it, s)) return f;
    }
    return nullptr;
}
// Kind 0 matches command numbers and kind 2 short cuts; any other kind matches nothing. Unlike
// FindShortCut, hidden and disabled items are searched too.
TMenuItem* FindBy(TMenuItem* root, int v, int kind) {
    for (int i = 0; i < root->Count(); ++i) {
        TMenuItem* it = root->Items(i);
        if ((kind == 0 && it->Command() == v) || (kind == 2 && it->ShortCut() == v)) return it;
        if (TMenuItem* f = FindBy(it, v, kind)) return f;
    }
    return nullptr;
}
} // namespace
bool TMenu::IsShortCut(TMessage& Message) {
    TWMKey k(Message);
    TShortCut s = ::ShortCut(k.CharCode(), KeyDataToShiftState(k.KeyData()));
    // A key that is no short cut, or one no item has, returns false so the key goes on; a match is
    // clicked and the key is consumed.
    if (!s) return false;
    TMenuItem* it = FindShortCut(FItems, s);
    if (!it) return false;
    it->Click();
    return true;
}
TMenuItem* TMenu::FindItem(int Value, int Kind) const {
    return FindBy(FItems, Value, Kind);
}

// ---------------------------------------------------------------------------------------------
QIcon MenuItemIcon(TMenuItem* it) {
    if (it->HasBitmap() && !it->Bitmap()->Empty()) return QIcon(QPixmap::fromImage(it->Bitmap()->Image()));
    return QIcon();
}

namespace {
// A release on a separator or on the menu's margin chooses nothing, and the menu stays open as
// the system's menus do (Qt's own closes once the pointer has moved, dropping the user's run of
// keep-open items).
struct TNoItemReleaseFilter : QObject {
    using QObject::QObject;
    // Swallows a release only when it falls inside the menu on no action or on a separator;
    // releases outside pass on, so Qt can still close the menu.
    bool eventFilter(QObject* o, QEvent* e) override {
        return GuardedAnswer([o, e] {
            auto* menu = qobject_cast<QMenu*>(o);
            if (!menu || e->type() != QEvent::MouseButtonRelease) return false;
            const QPoint at = static_cast<QMouseEvent*>(e)->position().toPoint();
            QAction* a = menu->actionAt(at);
            return (!a || a->isSeparator()) && menu->rect().contains(at);
        });
    }
};

// Once per menu: a menu may be built anew each time it opens.
void KeepOpenOnNoItem(QMenu* Menu) {
    // The object name marks the installed filter, so reopening a menu does not add a second one.
    const QString name = QStringLiteral("kvt_noitemrelease");
    if (Menu->findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) return;
    auto* filter = new TNoItemReleaseFilter(Menu);
    filter->setObjectName(name);
    Menu->installEventFilter(filter);
}
} // namespace

// Chosen is null for a menu bar; for a pop-up it receives the chosen item, which the caller clicks
// after the menu has closed. Hidden items are skipped, lines become separators, and items with
// children become submenus built recursively.
void BuildQtMenu(QMenu* menu, TMenuItem* items, TMenuItem** chosen) {
    KeepOpenOnNoItem(menu);
    std::map<int, QActionGroup*> groups;
    for (int i = 0; i < items->Count(); ++i) {
        TMenuItem* it = items->Items(i);
        if (!it->Visible()) continue;
        if (it->IsLine()) {
            menu->addSeparator();
            continue;
        }
        QString text = it->Caption();
        if (it->ShortCut()) text += QLatin1Char('\t') + ShortCutToText(it->ShortCut());
        QIcon icon = MenuItemIcon(it);
        if (it->Count() > 0) {
            QMenu* sub = menu->addMenu(icon, text);
            sub->setEnabled(it->Enabled());
            BuildQtMenu(sub, it, chosen);
            continue;
        }
        QAction* a = menu->addAction(icon, text);
        a->setEnabled(it->Enabled());
        // An action is checkable only when its item is checked or auto-checks, so plain items show
        // no check box.
        if (it->Checked() || it->AutoCheck()) {
            a->setCheckable(true);
            a->setChecked(it->Checked());
        }
        if (it->RadioItem() && (it->Checked() || it->AutoCheck())) {
            // Groups live per QMenu, keyed by group index, so radio items in a submenu form their
            // own groups; a QActionGroup is exclusive by default.
            QActionGroup*& g = groups[it->GroupIndex()];
            if (!g) g = new QActionGroup(menu);
            g->addAction(a);
        }
        if (it->Default()) {
            QFont f = a->font();
            f.setBold(true);
            a->setFont(f);
        }
        a->setStatusTip(GetLongHint(it->Hint()));
        QObject::connect(a, &QAction::triggered, menu, Guarded([it, chosen, menu, a] {
                             if (!chosen && it->CloseMenuOnClick()) {
                                 // A menu bar's menu has no caller waiting for the choice: the
                                 // item runs now (Qt has closed the menu already).
                                 it->Click();
                                 return;
                             }
                             if (chosen) *chosen = it;
                             // The item is clicked here, so chosen is reset to stop Popup clicking
                             // it again; Qt hides the menu after a trigger, so the reshow is
                             // queued.
                             if (!it->CloseMenuOnClick()) {
                                 // Keep the menu open: run the item now and show its new state.
                                 // The item stays highlighted, so the keys go on from it.
                                 GuardedCall([it] { it->Click(); }, it);
                                 a->setChecked(it->Checked());
                                 if (chosen) *chosen = nullptr;
                                 QMetaObject::invokeMethod(
                                     menu,
                                     [menu, a = QPointer<QAction>(a)] {
                                         menu->show();
                                         // The item's click may have rebuilt the menu.
                                         if (a && a->isVisible() && a->isEnabled()) menu->setActiveAction(a);
                                     },
                                     Qt::QueuedConnection);
                             }
                         }));
    }
}

TMainMenu::TMainMenu(TComponent* AOwner) : TMenu(AOwner) {}

TPopupMenu::TPopupMenu(TComponent* AOwner) : TMenu(AOwner) {}
TPopupMenu::~TPopupMenu() = default;

void TPopupMenu::SetPopupComponent(TComponent* v) {
    if (FPopupComponent == v) return;
    // A component another route also watches (the images, an item's action) keeps its link.
    if (FPopupComponent && FPopupComponent != FImages) FPopupComponent->RemoveFreeNotification(this);
    FPopupComponent = v;
    if (v) v->FreeNotification(this);
}

void TPopupMenu::DoPopup(TObject* Sender) {
    if (OnPopup) OnPopup(Sender);
}

// Order matters: OnPopup, then the menu shows, then OnClose, and only after that the chosen item's
// Click, so its handler runs with the menu gone. With no hook and no QApplication, nothing is
// shown and nothing is chosen.
void TPopupMenu::Popup(int X, int Y) {
    FLastChosen = nullptr;
    DoPopup(this);
    TMenuItem* chosen = nullptr;
    if (PopupHook()) {
        chosen = PopupHook()(this, X, Y);
    } else if (QApplication::instance()) {
        QMenu menu;
        BuildQtMenu(&menu, FItems, &chosen);
        QSize sz = menu.sizeHint();
        // paRight puts the right edge at X: width 120 at X 500 gives 380; paCenter gives 440.
        int x = FAlignment == paRight ? X - sz.width() : FAlignment == paCenter ? X - sz.width() / 2 : X;
        // FActive points at this stack QMenu only while it is open.
        FActive = &menu;
        ExecQtMenu(&menu, x, Y);
        FActive = nullptr;
    }
    FLastChosen = chosen;
    if (OnClose) OnClose(this);
    if (chosen) chosen->Click();
}

void ExecQtMenu(QMenu* Menu, int X, int Y) {
    // QMenu::exec would end at such an error and leave the menu pointing at its finished loop
    // (its destructor then crashes): the loop is ours, as the modal form's is.
    QEventLoop loop;
    KeepOpenOnNoItem(Menu);
    // The loop ends when the menu hides; while the menu is still visible after a guarded error,
    // the loop is entered again.
    QObject::connect(Menu, &QMenu::aboutToHide, &loop, &QEventLoop::quit);
    Menu->popup(QPoint(X, Y));
    while (Menu->isVisible())
        GuardedCall([&loop] { loop.exec(); });
}

// Used by TControl's context-menu handling.
void PopupMenuAt(TPopupMenu* Menu, TControl* Component, int X, int Y) {
    // The component is recorded before Popup so OnPopup and the items' handlers can read it.
    Menu->SetPopupComponent(Component);
    Menu->Popup(X, Y);
}
bool PopupMenuAutoPopup(TPopupMenu* Menu) {
    return Menu->AutoPopup();
}
