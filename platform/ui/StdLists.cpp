// Combo boxes over QComboBox and list boxes over QListWidget, with owner drawing.

#include "platform/ui/StdCtrls.h"

#include "platform/ui/Clipbrd.h"
#include "platform/ui/EditInput.h"
#include "platform/ui/Forms.h"
#include "platform/ui/WinGdi.h"
#include "platform/ui/WindowBridge.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <climits>

namespace {

// Sets the Qt palette of a box from the control's colours. Base and Text are set in every colour
// group from the arguments. Button and Highlight are then set per group, either to the control's
// own colour or to the application palette's colour for that box. A null box does nothing, so
// callers may pass Combo() before the widget exists.
void ApplyComboColors(QComboBox* Combo, TColor Color, TColor TextColor, bool Editable) {
    if (!Combo) return;
    QPalette pal = Combo->palette();
    pal.setColor(QPalette::Base, ColorToQColor(Color));
    pal.setColor(QPalette::Text, ColorToQColor(TextColor));
    // A list without an edit field is drawn as a button by some styles and with the selection's
    // colour while focused by others: a colour of its own (a flagged value's red) shows in both;
    // the window colour leaves the style's own.
    const QPalette standard = QApplication::palette(Combo);
    const bool own = !Editable && Color != clWindow;
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Button,
                     own ? ColorToQColor(Color) : standard.color(group, QPalette::Button));
        // QColor::darker(125) divides the brightness by 1.25: a colour whose value is 200 gets
        // 160, so the highlight differs from the button's own colour.
        pal.setColor(group, QPalette::Highlight,
                     own ? ColorToQColor(Color).darker(125) : standard.color(group, QPalette::Highlight));
    }
    Combo->setPalette(pal);
}

// Sends a box notification as WM_COMMAND to the parent, with the code in WParam's high word (read
// by HiWord in CNCommand) and the control's handle in LParam. A control without a parent gets
// CN_COMMAND itself, so its CNCommand still runs. Without an allocated handle nothing is sent, so
// Handle() is only called for a handle that exists.
void Notify(TWinControl* c, Word code) {
    GuardedCall([c, code] {
        if (!c->HandleAllocated()) return;
        if (c->Parent())
            c->Parent()->Perform(WM_COMMAND, MAKEWPARAM(0, code), LPARAM(c->Handle()));
        else
            c->Perform(CN_COMMAND, MAKEWPARAM(0, code), LPARAM(c->Handle()));
    });
}

// Reports the Qt popup to the control: CBN_DROPDOWN goes out before Qt shows the list, and
// CBN_CLOSEUP goes out after Qt has hidden it.
class TQtComboBox : public QComboBox {
public:
    TQtComboBox(TCustomComboBox* c, QWidget* parent) : QComboBox(parent), FCombo(c) {}
    void showPopup() override {
        TCustomComboBox* c = FCombo;
        GuardedCall([c] { c->DroppedDownChanged(true); });
        QComboBox::showPopup();
    }
    void hidePopup() override {
        QComboBox::hidePopup();
        TCustomComboBox* c = FCombo;
        GuardedCall([c] { c->DroppedDownChanged(false); });
    }

private:
    TCustomComboBox* FCombo;
};

// Owner drawing: the delegate hands the painter to the control's DrawItem.
template <class TOwner> class TOwnerDrawDelegate : public QStyledItemDelegate {
public:
    TOwnerDrawDelegate(TOwner* owner, QObject* parent) : QStyledItemDelegate(parent), FOwner(owner) {}
    // Turns Qt's item state into the owner-draw state (selected, focused, disabled) and hands the
    // painter, the row and the item's rectangle to the owner's DrawItemWith. The values are copied
    // into locals so the guarded lambda captures them by value. TOwner must offer DrawItemWith and
    // ItemHeight.
    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override {
        TOwnerDrawState st;
        if (opt.state & QStyle::State_Selected) st += odSelected;
        if (opt.state & QStyle::State_HasFocus) st += odFocused;
        if (!(opt.state & QStyle::State_Enabled)) st += odDisabled;
        QRect r = opt.rect;
        TOwner* o = FOwner;
        int row = index.row();
        GuardedCall(
            [o, p, row, r, st] { o->DrawItemWith(p, row, Bounds(r.x(), r.y(), r.width(), r.height()), st); });
    }
    // The width stays Qt's; the height is the owner's ItemHeight() for every row. h starts at Qt's
    // height and keeps it whenever the call does not assign it.
    QSize sizeHint(const QStyleOptionViewItem& opt, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(opt, index);
        int h = s.height();
        GuardedCall([this, &h] { h = FOwner->ItemHeight(); });
        return {s.width(), h};
    }

private:
    TOwner* FOwner;
};

// Lends the QPainter to the control's canvas for the length of f. A device context is made over
// the painter and given to the canvas with the control's font. It is taken back and deleted after
// f, both on return and on a throw, before the exception goes on. The handle is cleared before
// DeleteDC, so the canvas never holds a deleted context.
void PaintWithCanvas(TControlCanvas* canvas, TFont* font, QPainter* p, const std::function<void()>& f) {
    HDC dc = CreatePainterDC(p);
    canvas->SetHandle(dc);
    canvas->Font()->Assign(font);
    try {
        f();
    } catch (...) {
        canvas->SetHandle(nullptr);
        DeleteDC(dc);
        throw;
    }
    canvas->SetHandle(nullptr);
    DeleteDC(dc);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The combo box as its edit part's model host: no rules beyond the model's own (case, limit).
struct TCustomComboBox::TModelHost : TEditModelHost {
    explicit TModelHost(TCustomComboBox* Box) : B(Box) {}
    // Every model change comes here. EditPartChanged repaints the line edit and, for a text change
    // made by the user, drops the chosen item and sends CBN_EDITCHANGE.
    void EditChanged(bool TextChanged) override { B->EditPartChanged(TextChanged); }
    bool EditCommand(UINT Msg) override {
        // The key's command is the box's message: a descendant handling it sees every route.
        B->Perform(Msg, 0, 0);
        return true;
    }
    String EditClipboardText() override { return Clipboard()->AsText(); }
    void EditSetClipboardText(const String& Text) override { Clipboard()->SetAsText(Text); }
    void EditBeep() override { MessageBeep(0); }
    TCustomComboBox* B;
};

// Sets a fixed height and default bounds of 145 by 23. The edit model and its host are made here,
// before any widget, so an editable box keeps its text, selection, limit and case while it has no
// Qt widget. InitWidget and ShowEditPart only copy the model into Qt's line edit.
TCustomComboBox::TCustomComboBox(TComponent* AOwner) : TWinControl(AOwner) {
    FControlStyle = {csSetCaption, csDoubleClicks, csFixedHeight};
    FTabStop = true;
    FParentColor = false;
    FColor = clWindow;
    FBrush->SetColor(FColor);
    FItems = std::make_unique<TCustomListControlItems>(this);
    FCanvas = std::make_unique<TControlCanvas>();
    FCanvas->SetControl(this);
    FModel = std::make_unique<TEditModel>(false);
    FModelHost = std::make_unique<TModelHost>(this);
    FModel->SetHost(FModelHost.get());
    SetBounds(0, 0, 145, 23);
}
TCustomComboBox::~TCustomComboBox() {
    // The host is unhooked before the handle goes, so a model change during teardown no longer
    // calls EditPartChanged on a box that is being destroyed.
    FModel->SetHost(nullptr);
    DestructorCleanup(this, [this] { DestroyHandle(); });
}

// Null while no widget exists, so most callers test the result before use.
QComboBox* TCustomComboBox::Combo() const {
    return qobject_cast<QComboBox*>(FWidget);
}

// Builds the Qt box. NoInsert keeps Enter from adding the line edit's text as a Qt item, so the Qt
// list stays a copy of FItems with the same indices.
QWidget* TCustomComboBox::CreateWidget(const TCreateParams&, QWidget* ParentWidget) {
    auto* cb = new TQtComboBox(this, ParentWidget);
    cb->setFocusPolicy(Qt::StrongFocus);
    cb->setContextMenuPolicy(Qt::NoContextMenu);
    cb->setInsertPolicy(QComboBox::NoInsert);
    cb->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // activated is emitted for a choice made by the user, including a repeat choice of the current
    // item, and not by setCurrentIndex. The FSyncing test in UserSelected covers the signals
    // raised while code updates the box.
    QObject::connect(cb, qOverload<int>(&QComboBox::activated), cb,
                     Guarded([this](int i) { UserSelected(i); }));
    return cb;
}

// Copies the control's state into a fresh Qt box: editability, items, visible rows, owner drawing
// and colours, then the selection. FSyncing is raised while Qt is filled, so a signal raised by
// clear or addItem is not taken as a user choice.
void TCustomComboBox::InitWidget() {
    QComboBox* cb = Combo();
    ++FSyncing;
    cb->setEditable(Editable());
    if (QLineEdit* le = cb->lineEdit()) {
        // The line edit shows the model: its own limit would cut text set by code.
        le->setMaxLength(1 << 30);
        le->setDragEnabled(false);
        // Qt's completer would change the line edit's text outside the model, so it is removed.
        cb->setCompleter(nullptr);
        // The last callback gets a point in the line edit and puts a collapsed model selection at
        // the character there; a position of -1 leaves the selection as it is.
        ShowOnlyEditWindow(
            le, this, [] { return true; },
            [this, le](const QPoint& p) {
                const int pos = EditPartPositionAt(le, p);
                if (pos >= 0) FModel->SetSelection(pos, pos);
            });
    }
    cb->clear();
    for (int i = 0; i < FItems->Count(); ++i)
        cb->addItem(FItems->Get(i));
    // A drop-down count of zero or less still shows one row.
    cb->setMaxVisibleItems(std::max(1, FDropDownCount));
    if (FStyle == csOwnerDrawFixed || FStyle == csOwnerDrawVariable)
        cb->setItemDelegate(new TOwnerDrawDelegate<TCustomComboBox>(this, cb));
    ApplyComboColors(Combo(), FColor, FFont->Color(), Editable());
    --FSyncing;
    // Called after the counter is back down, since SyncSelection raises it itself and also puts
    // the model's text back into the line edit.
    SyncSelection();
}

void TCustomComboBox::DestroyWnd() {
    TWinControl::DestroyWnd();
}

// Makes Qt's current index match FItemIndex; for an editable box with a chosen item, it also sets
// the model's text to that item. Signals are blocked while Qt's index changes. An editable
// QComboBox writes the item's text into its line edit when its index changes, so ShowEditPart then
// puts the model's text and selection back.
void TCustomComboBox::SyncSelection() {
    if (Editable() && FItemIndex >= 0) SetEditPartText(FItems->Get(FItemIndex));
    QComboBox* cb = Combo();
    if (!cb) return;
    ++FSyncing;
    QSignalBlocker block(cb);
    cb->setCurrentIndex(FItemIndex);
    --FSyncing;
    ShowEditPart();
}

void TCustomComboBox::SetEditPartText(const String& Text) {
    // FSettingEditText tells EditPartChanged that this change comes from code, so it neither drops
    // FItemIndex nor sends CBN_EDITCHANGE.
    TFlagScope setting(FSettingEditText);
    FModel->SetText(Text, true, false);
}

// Copies the model into Qt's line edit; a list-only box has no line edit, and nothing happens.
// FShowingEditPart stops a nested call caused by the copy itself. FSyncing makes UserSelected
// ignore Qt signals meanwhile. TDone's destructor lowers both on every way out, including a throw
// from ShowModelIn.
void TCustomComboBox::ShowEditPart() {
    QComboBox* cb = Combo();
    QLineEdit* le = cb ? cb->lineEdit() : nullptr;
    if (!le || FShowingEditPart) return;
    FShowingEditPart = true;
    ++FSyncing;
    struct TDone {
        TCustomComboBox* B;
        ~TDone() {
            B->FShowingEditPart = false;
            --B->FSyncing;
        }
    } done{this};
    ShowModelIn(le, *FModel);
}

// Example: the user types a letter and the model calls EditChanged(true). FItemIndex becomes -1,
// and CBN_EDITCHANGE reaches CNCommand, which calls Change and so OnChange. A change that only
// moves the selection, text set by code, and any change in a list-only box only repaint.
void TCustomComboBox::EditPartChanged(bool TextChanged) {
    ShowEditPart();
    if (!TextChanged || FSettingEditText || !Editable()) return;
    // The user's change of the text: no item is chosen now.
    FItemIndex = -1;
    Notify(this, CBN_EDITCHANGE);
}

// Turns a point in Window's coordinates into a character position in the model, or returns -1 with
// no line edit or no window. Example: Window is the Qt box and the line edit sits at (4, 0) in it.
// At (30, 5) becomes (26, 5) in the line edit before Qt's cursorPositionAt and the model's
// ValidPos.
int TCustomComboBox::EditPartPositionAt(QWidget* Window, const QPoint& At) {
    QComboBox* cb = Combo();
    QLineEdit* le = cb ? cb->lineEdit() : nullptr;
    if (!le || !Window) return -1;
    const QPoint p = Window == le ? At : le->mapFrom(Window, At);
    return FModel->ValidPos(le->cursorPositionAt(p));
}

// The style is read only in InitWidget, so a change recreates the widget.
void TCustomComboBox::SetStyle(TComboBoxStyle v) {
    if (FStyle == v) return;
    FStyle = v;
    RecreateWnd();
}

void TCustomComboBox::SetItemIndex(int v) {
    // Any index outside -1 to Count-1 becomes -1, so a bad index selects nothing instead of
    // failing.
    if (v < -1 || v >= FItems->Count()) v = -1;
    // Example: an editable box holds typed text "abc" with no item chosen. SetItemIndex(-1) does
    // not return here, because the text is not empty, and goes on to clear the text. The same call
    // with an empty text returns.
    if (v == FItemIndex && (v >= 0 || GetText().isEmpty())) return;
    FItemIndex = v;
    // The edit shows the item (or nothing for no selection).
    FText = v >= 0 ? FItems->Get(v) : String();
    if (Editable()) SetEditPartText(FText);
    SyncSelection();
}

void TCustomComboBox::SetDropDownCount(int v) {
    FDropDownCount = v;
    if (QComboBox* cb = Combo()) cb->setMaxVisibleItems(std::max(1, v));
}

bool TCustomComboBox::DroppedDown() const {
    QComboBox* cb = Combo();
    return cb && cb->view() && cb->view()->window()->isVisible();
}

void TCustomComboBox::SetDroppedDown(bool v) {
    QComboBox* cb = Combo();
    // Asking for the state the list is already in does nothing, so TQtComboBox sends no second
    // CBN_DROPDOWN or CBN_CLOSEUP.
    if (!cb || v == DroppedDown()) return;
    if (v)
        cb->showPopup();
    else
        cb->hidePopup();
}

// Turning sorting on sorts the items and finds the chosen item again by its text; turning it off
// leaves the order as it is.
void TCustomComboBox::SetSorted(bool v) {
    if (FSorted == v) return;
    FSorted = v;
    if (v) {
        String cur = FItemIndex >= 0 ? FItems->Get(FItemIndex) : String();
        FItems->SortItems();
        if (FItemIndex >= 0) FItemIndex = FItems->IndexOf(cur);
        SyncSelection();
    }
}

void TCustomComboBox::SetMaxLength(int v) {
    FMaxLength = v;
    // A negative length reaches the model as 0, as does 0 itself.
    FModel->SetLimit(v > 0 ? v : 0);
}

void TCustomComboBox::SetCharCase(TEditCharCase v) {
    FCharCase = v;
    FModel->SetCase(v == ecUpperCase   ? TEditModel::UpperCase
                    : v == ecLowerCase ? TEditModel::LowerCase
                                       : TEditModel::NormalCase);
}

int TCustomComboBox::SelStart() {
    // A list-only box reports no selection: start 0 and, below, length 0.
    return Editable() ? FModel->SelStart() : 0;
}
void TCustomComboBox::SetSelStart(int v) {
    if (Editable()) FModel->SetSelection(v, v);
}
int TCustomComboBox::SelLength() {
    return Editable() ? FModel->SelEnd() - FModel->SelStart() : 0;
}
void TCustomComboBox::SetSelLength(int v) {
    // The end is the start plus v: start 2 and v 3 select 2 to 5, whatever the previous end was.
    if (Editable()) FModel->SetSelection(FModel->SelStart(), FModel->SelStart() + v);
}
void TCustomComboBox::SelectAll() {
    if (Editable()) FModel->SelectAll();
}
void TCustomComboBox::Clear() {
    FItems->Clear();
    SetText(String());
}

// A list-only box's text is always its chosen item's text, empty with none or with an index out of
// range; FText is not read. An editable box's text is the model's, whatever item is chosen.
String TCustomComboBox::GetText() const {
    if (!Editable())
        return FItemIndex >= 0 && FItemIndex < FItems->Count() ? FItems->Get(FItemIndex) : String();
    return FModel->Text();
}

// A list-only box looks for the first item equal to v, ignoring case. With items Red and Green,
// "green" chooses 1, "" chooses none, and "blue" leaves the choice as it was. An editable box
// takes v as its text and chooses an item only when the text matches exactly. Either way
// CM_TEXTCHANGED is sent.
void TCustomComboBox::SetTextCore(const String& v) {
    if (!Editable()) {
        // A list-only box selects the item with that text (none when there is none).
        int i = -1;
        for (int k = 0; k < FItems->Count(); ++k)
            if (FItems->Get(k).compare(v, Qt::CaseInsensitive) == 0) {
                i = k;
                break;
            }
        if (i >= 0 || v.isEmpty()) {
            FItemIndex = i;
            SyncSelection();
        }
        Perform(CM_TEXTCHANGED, 0, 0);
        return;
    }
    FText = v;
    FItemIndex = FItems->IndexOf(v);
    // With item 0 "Red" and v "red", an index 0 returned by IndexOf is dropped here because the
    // case differs. The box then shows "red" with no item chosen.
    if (FItemIndex >= 0 && FItems->Get(FItemIndex) != v) FItemIndex = -1;
    SetEditPartText(v);
    if (QComboBox* cb = Combo()) {
        ++FSyncing;
        QSignalBlocker block(cb);
        cb->setCurrentIndex(FItemIndex);
        --FSyncing;
    }
    // Qt's setCurrentIndex may have rewritten the line edit, so the model's text goes back in.
    ShowEditPart();
    Perform(CM_TEXTCHANGED, 0, 0);
}

void TCustomComboBox::Change() {
    TControl::Changed();
    if (OnChange) OnChange(this);
}
// Uses OnSelect when it is assigned and otherwise Change, so a user's choice fires OnChange only
// in a box without OnSelect.
void TCustomComboBox::Select() {
    if (OnSelect)
        OnSelect(this);
    else
        Change();
}
void TCustomComboBox::DropDown() {
    if (OnDropDown) OnDropDown(this);
}
void TCustomComboBox::CloseUp() {
    if (OnCloseUp) OnCloseUp(this);
}

// Runs for Qt's activated signal and does nothing while FSyncing is raised. An index outside the
// items, such as Qt's -1, becomes -1. FText is not set here; CNCommand sets it when CBN_SELCHANGE
// arrives.
void TCustomComboBox::UserSelected(int Index) {
    if (FSyncing) return;
    FItemIndex = Index >= 0 && Index < FItems->Count() ? Index : -1;
    // The chosen item is the edit part's text, all of it selected.
    if (Editable() && FItemIndex >= 0) {
        SetEditPartText(FItems->Get(FItemIndex));
        // The whole text is selected, so the next typing replaces the chosen item's text.
        FModel->SelectAll();
    }
    Notify(this, CBN_SELCHANGE);
}
void TCustomComboBox::DroppedDownChanged(bool Down) {
    Notify(this, Down ? CBN_DROPDOWN : CBN_CLOSEUP);
}

void TCustomComboBox::CNCommand(TMessage& Message) {
    switch (HiWord(Message.WParam)) {
    case CBN_SELCHANGE:
        // FText takes the chosen item's text before Click and Select, so both handlers read it.
        // With no chosen item, FText keeps its value.
        if (FItemIndex >= 0) FText = FItems->Get(FItemIndex);
        Click();
        Select();
        break;
    case CBN_EDITCHANGE:
        Change();
        break;
    case CBN_DROPDOWN:
        DropDown();
        break;
    case CBN_CLOSEUP:
        CloseUp();
        break;
    }
}

void TCustomComboBox::WMGetDlgCode(TMessage& Message) {
    // DLGC_HASSETSEL is added only for a box with an edit part.
    Message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS | (Editable() ? UINT(DLGC_HASSETSEL) : 0u);
    // An open list takes Enter and Esc.
    if (DroppedDown()) Message.Result |= DLGC_WANTALLKEYS;
}

// Without OnDrawItem, the row is filled with the brush and the text is written 2 pixels in; an
// index below 0 is only filled.
void TCustomComboBox::DrawItem(int Index, const TRect& Rect, TOwnerDrawState State) {
    if (OnDrawItem) {
        OnDrawItem(this, Index, Rect, State);
        return;
    }
    FCanvas->FillRect(Rect);
    if (Index >= 0) FCanvas->TextOut(Rect.Left + 2, Rect.Top, FItems->Get(Index));
}

// The brush and font are set from the state before DrawItem, so OnDrawItem receives a canvas
// already coloured for a selected or a plain row. The focus rectangle is drawn after it, over what
// the handler drew.
void TCustomComboBox::DrawItemWith(QPainter* Painter, int Index, const TRect& Rect, TOwnerDrawState State) {
    PaintWithCanvas(FCanvas.get(), Font(), Painter, [&] {
        FCanvas->Brush()->SetColor(State.Contains(odSelected) ? clHighlight : FColor);
        FCanvas->Font()->SetColor(State.Contains(odSelected) ? clHighlightText : Font()->Color());
        DrawItem(Index, Rect, State);
        if (State.Contains(odFocused)) FCanvas->DrawFocusRect(Rect);
    });
}

// Keeps the chosen index on the same item: with FItemIndex 2, an insert at 1 or 2 makes it 3, and
// an insert at 3 leaves it. During an update the Qt list is left alone and is rebuilt when
// ItemsUpdating ends.
void TCustomComboBox::ItemsInserted(int Index) {
    if (FItemIndex >= Index) ++FItemIndex;
    if (QComboBox* cb = Combo(); cb && !FUpdating) {
        ++FSyncing;
        QSignalBlocker block(cb);
        cb->insertItem(Index, FItems->Get(Index));
        --FSyncing;
        SyncSelection();
    }
}
// With FItemIndex 3, deleting item 1 makes it 2, deleting item 3 makes it -1, and deleting item 5
// leaves it.
void TCustomComboBox::ItemDeleted(int Index) {
    if (FItemIndex == Index)
        FItemIndex = -1;
    else if (FItemIndex > Index)
        --FItemIndex;
    if (QComboBox* cb = Combo(); cb && !FUpdating) {
        ++FSyncing;
        QSignalBlocker block(cb);
        cb->removeItem(Index);
        --FSyncing;
        SyncSelection();
    }
}
void TCustomComboBox::ItemChanged(int Index) {
    // Only the text is replaced; Qt's current index stays as it is.
    if (QComboBox* cb = Combo(); cb && !FUpdating) cb->setItemText(Index, FItems->Get(Index));
}
void TCustomComboBox::ItemsCleared() {
    FItemIndex = -1;
    // A list-only box's text was its item's text and goes with the items; an editable box keeps
    // its typed text in the model.
    if (!Editable()) FText.clear();
    if (QComboBox* cb = Combo(); cb && !FUpdating) {
        ++FSyncing;
        QSignalBlocker block(cb);
        cb->clear();
        --FSyncing;
    }
    ShowEditPart();
}
// Updates nest: two begins raise FUpdating to 2. Only the end that brings it back to 0 copies all
// items into Qt again and drops a chosen index past the new end. Without a widget, only the
// counter changes.
void TCustomComboBox::ItemsUpdating(bool Updating) {
    FUpdating += Updating ? 1 : -1;
    if (FUpdating == 0 && Combo()) {
        ++FSyncing;
        QComboBox* cb = Combo();
        QSignalBlocker block(cb);
        cb->clear();
        for (int i = 0; i < FItems->Count(); ++i)
            cb->addItem(FItems->Get(i));
        --FSyncing;
        if (FItemIndex >= FItems->Count()) FItemIndex = -1;
        SyncSelection();
    }
}

void TCustomComboBox::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case CM_ENTER:
        // The edit part entered by the keyboard or by code selects all its text, as an edit
        // does, so that typing replaces it; a click leaves the caret where it was clicked.
        if (Editable() && !LeftButtonHeldOn(this)) SelectAll();
        // break, not return, so the base class still handles CM_ENTER after the text is selected.
        break;
    case CN_COMMAND:
        CNCommand(Message);
        return;
    case WM_GETDLGCODE:
        WMGetDlgCode(Message);
        return;
    case CM_COLORCHANGED:
    case CM_FONTCHANGED:
        // The base runs first, and the palette is then built from FColor and the font's colour as
        // they stand after it.
        TWinControl::Dispatch(Message);
        ApplyComboColors(Combo(), FColor, FFont->Color(), Editable());
        return;
    }
    TWinControl::Dispatch(Message);
}

// The edit part takes the edit's routes: its keys act on its model as an edit's do, clipboard
// keys, the middle-button paste and drops reach the paste message, the pointer selects in the
// model. Of the other keys only the combo box's own (its list keys, Enter, Escape) reach the Qt
// box, and whatever it does to its line edit meanwhile is put back to the model's.
bool TCustomComboBox::EditPartMessage(TMessage& Message) {
    QComboBox* cb = Combo();
    // A list-only box, or a box without a widget, line edit or handle, gets false at once and
    // takes the ordinary route. Returning true means the model has consumed the message, and Qt's
    // line edit does not see it.
    if (!Editable() || !cb || !cb->lineEdit() || !FHandle) return false;
    if (EditPartMouseMessage(Message)) return true;
    const UINT msg = Message.Msg;
    switch (msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        const unsigned char mods = HeldEditModifiers();
        switch (Message.WParam) {
        case VK_UP:
        case VK_DOWN:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_F4:
        case VK_RETURN:
        case VK_ESCAPE:
        case VK_TAB:
            // The box's own keys: its list, and Enter, Escape and Tab, whose characters go on.
            return false;
        }
        // Every other key goes to the model and stops here, including left and right arrows, Home,
        // Delete and Ctrl shortcuts.
        FModel->KeyDown(Word(Message.WParam), mods);
        return true;
    }
    case WM_CHAR:
        // Enter, Escape and Tab are the box's; other characters are the edit part's.
        if (Message.WParam == 13 || Message.WParam == 27 || Message.WParam == 9) return false;
        FModel->KeyChar(QChar(char16_t(Message.WParam)), HeldEditModifiers());
        return true;
    case WM_SYSCHAR:
        // Alt-character messages are swallowed, so none reaches Qt's line edit as typing.
        return true;
    case WM_UNDO:
        FModel->Undo();
        // Result 1 reports the undo as done, whatever the model did.
        Message.Result = 1;
        return true;
    case WM_CUT:
        FModel->Cut();
        return true;
    case WM_COPY:
        FModel->Copy();
        return true;
    case WM_PASTE:
        FModel->Paste();
        return true;
    case WM_CLEAR:
        FModel->Clear();
        return true;
    }
    return false;
}

// The pointer over the edit part: a press places the caret (Shift: extends the selection), a move
// with the button held selects, a double click selects a word, the middle button's release pastes
// the X11 selection. Over the box's button the box opens its list itself.
bool TCustomComboBox::EditPartMouseMessage(TMessage& Message) {
    const UINT msg = Message.Msg;
    // The range ends at the middle button's double click, so wheel messages go on to the Qt box.
    if (msg < WM_MOUSEFIRST || msg > WM_MBUTTONDBLCLK) return false;
    QComboBox* cb = Combo();
    QLineEdit* le = cb->lineEdit();
    QWidget* target = CurrentInputTarget(FHandle, msg);
    const QPoint at(GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam));
    // When the input target is known, it decides. Otherwise the point, in the box's coordinates,
    // is tested against the line edit's geometry.
    const bool overEdit = target ? target == le : le->geometry().contains(at);
    // A drag started in the edit part follows the pointer even off the edit part, since this test
    // comes before the overEdit test. A move without the left button means the release was missed:
    // the drag ends and the move goes on.
    if (msg == WM_MOUSEMOVE && FPointerSelecting) {
        if (!(Message.WParam & MK_LBUTTON)) {
            FPointerSelecting = false;
            return false;
        }
        const int pos = EditPartPositionAt(cb, at);
        if (pos >= 0) FModel->SetSelection(FModel->Anchor(), pos);
        return true;
    }
    // The release that ends a drag is swallowed.
    if (msg == WM_LBUTTONUP && FPointerSelecting) {
        FPointerSelecting = false;
        return true;
    }
    if (!overEdit) return false;
    const int pos = EditPartPositionAt(cb, at);
    switch (msg) {
    case WM_LBUTTONDOWN:
        // With Shift the anchor stays and the caret moves: anchor 2 and a click at 7 select 2 to
        // 7.
        FModel->SetSelection(Message.WParam & MK_SHIFT ? FModel->Anchor() : pos, pos);
        FPointerSelecting = true;
        return true;
    case WM_LBUTTONDBLCLK: {
        const String& t = FModel->Text();
        // A word is a run of non-space characters around pos. In "foo bar", a double click at 5
        // gives 4 to 7, "bar"; one at 3, just after "foo", gives 0 to 3.
        int start = std::clamp(pos, 0, int(t.size())), end = start;
        while (start > 0 && !t[start - 1].isSpace())
            --start;
        while (end < t.size() && !t[end].isSpace())
            ++end;
        FModel->SetSelection(start, end);
        FPointerSelecting = true;
        return true;
    }
    case WM_MBUTTONUP: {
        String text;
        // Without a primary selection the release is still swallowed and the caret stays put. With
        // an empty selection text the caret moves to the click and nothing is pasted.
        if (!PrimarySelectionText(text)) return true;
        FModel->SetSelection(pos, pos);
        if (!text.isEmpty()) PasteAsClipboard(this, text);
        return true;
    }
    default:
        // Other pointer messages over the edit part stop here too, the right button's and plain
        // moves among them, so no press, release or move over the edit part reaches Qt's line
        // edit.
        return true;
    }
}

// The edit part's own menu, over the edit part or asked from the keyboard: its commands are the
// box's messages, which act on the edit part's model. Over the button the request goes on to the
// parent, as a list-only box's does.
bool TCustomComboBox::EditPartMenu(TMessage& Message) {
    QComboBox* cb = Combo();
    QLineEdit* le = cb ? cb->lineEdit() : nullptr;
    // Handles only WM_CONTEXTMENU, for an editable box with a line edit and a handle, while a
    // QApplication exists.
    if (Message.Msg != WM_CONTEXTMENU || !Editable() || !le || !FHandle || !QApplication::instance())
        return false;
    TPoint at{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
    // A position of (-1, -1) is the keyboard's request; the menu then opens at the line edit's
    // centre.
    const bool keyboard = at.X == -1 && at.Y == -1;
    // A click outside the line edit, such as on the button, returns false so the request goes on.
    if (!keyboard && !le->rect().contains(le->mapFromGlobal(QPoint(at.X, at.Y)))) return false;
    Message.Result = 1;
    if (GetFocus() != FHandle) ::SetFocus(FHandle);
    const TEditModel& m = *FModel;
    TEditMenuState state;
    state.Writable = !m.ReadOnly();
    state.CanUndo = m.CanUndo();
    // Paste is offered only when the clipboard holds text.
    state.CanPaste = !Clipboard()->AsText().isEmpty();
    state.SelStart = m.SelStart();
    state.SelEnd = m.SelEnd();
    state.Length = int(m.Text().size());
    if (keyboard) {
        const QPoint middle = le->mapToGlobal(le->rect().center());
        at = {middle.x(), middle.y()};
    }
    const UINT command = RunEditMenu(state, at);
    // EM_SETSEL stands for Select All and selects the model's whole text. Any other nonzero
    // command is sent to the box and reaches the model through EditPartMessage. 0, meaning no
    // choice, does nothing.
    if (command == EM_SETSEL)
        FModel->SelectAll();
    else if (command)
        Perform(command, 0, 0);
    return true;
}

void TCustomComboBox::DefaultHandler(TMessage& Message) {
    // Order matters: the edit part's messages come first, then its menu, focus, and the box's own
    // keys. The CB_ messages come last and act on the control's fields.
    if (EditPartMessage(Message)) return;
    if (EditPartMenu(Message)) return;
    if (Message.Msg == WM_SETFOCUS) {
        // The line edit shows the model's selection again (Qt's drops it with the focus).
        TWinControl::DefaultHandler(Message);
        ShowEditPart();
        return;
    }
    if (Editable() && (Message.Msg == WM_KEYDOWN || Message.Msg == WM_SYSKEYDOWN || Message.Msg == WM_CHAR)) {
        // The box's own key (its list, Enter): the box may set its line edit's text or caret,
        // which goes back to the model's.
        TWinControl::DefaultHandler(Message);
        ShowEditPart();
        return;
    }
    switch (Message.Msg) {
    case CB_GETCURSEL:
        Message.Result = FItemIndex;
        return;
    case CB_SETCURSEL:
        // CB_SETCURSEL answers with the index actually chosen, so an out-of-range request gives
        // -1.
        SetItemIndex(int(intptr_t(Message.WParam)));
        Message.Result = FItemIndex;
        return;
    case CB_GETCOUNT:
        Message.Result = FItems->Count();
        return;
    case CB_SHOWDROPDOWN:
        SetDroppedDown(Message.WParam != 0);
        Message.Result = 1;
        return;
    case CB_GETDROPPEDSTATE:
        Message.Result = DroppedDown();
        return;
    case CB_LIMITTEXT:
        // CB_LIMITTEXT takes the length from WParam and leaves the result as it is.
        SetMaxLength(int(Message.WParam));
        return;
    }
    TWinControl::DefaultHandler(Message);
}

// ---------------------------------------------------------------------------------------------
TCustomListBox::TCustomListBox(TComponent* AOwner) : TWinControl(AOwner) {
    // Unlike the combo box, there is no csFixedHeight; the default bounds are 121 by 97.
    FControlStyle = {csSetCaption, csDoubleClicks};
    FTabStop = true;
    FParentColor = false;
    FColor = clWindow;
    FBrush->SetColor(FColor);
    FItems = std::make_unique<TCustomListControlItems>(this);
    FCanvas = std::make_unique<TControlCanvas>();
    FCanvas->SetControl(this);
    SetBounds(0, 0, 121, 97);
}
TCustomListBox::~TCustomListBox() {
    DestructorCleanup(this, [this] { DestroyHandle(); });
}

// Null without a widget. The index, selection and top row then come from FItemIndex, FSelected and
// FTopIndex, which DestroyWnd fills from the last widget.
QListWidget* TCustomListBox::List() const {
    return qobject_cast<QListWidget*>(FWidget);
}

namespace {
// Forgets, as a press begins, whether the last press changed the selection; and selects the
// pressed item at once, as the platform's list does: Qt leaves a press on a check box to the
// item's delegate, which selects nothing.
class TPressWatch : public QObject {
public:
    explicit TPressWatch(QListWidget* List) : QObject(List), FList(List) {}
    // Returns false for every event, so the list still handles the press itself after Pressed.
    bool eventFilter(QObject*, QEvent* e) override {
        GuardedCall([this, e] { Pressed(e); });
        return false;
    }

private:
    // Each press clears kvt_pressSelected. UserSelectionChanged sets it when a press changes the
    // selection, and the itemClicked handler reads and clears it. Only a left press in a
    // single-selection list moves the current row here, and only to an enabled item that is not
    // already current.
    void Pressed(QEvent* e) {
        if (e->type() != QEvent::MouseButtonPress) return;
        FList->setProperty("kvt_pressSelected", false);
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() != Qt::LeftButton || FList->selectionMode() != QAbstractItemView::SingleSelection)
            return;
        const QModelIndex i = FList->indexAt(me->position().toPoint());
        if (i.isValid() && (i.flags() & Qt::ItemIsEnabled) && FList->currentRow() != i.row())
            FList->setCurrentRow(i.row());
    }
    QListWidget* FList;
};
} // namespace

QWidget* TCustomListBox::CreateWidget(const TCreateParams&, QWidget* ParentWidget) {
    auto* l = new QListWidget(ParentWidget);
    l->setFocusPolicy(Qt::StrongFocus);
    l->setContextMenuPolicy(Qt::NoContextMenu);
    // Rows share one size except in the variable owner-draw style.
    l->setUniformItemSizes(FStyle != lbOwnerDrawVariable);
    l->setMouseTracking(true);
    l->viewport()->setMouseTracking(true);
    // Selection changes made under FSyncing send nothing; any other change sends LBN_SELCHANGE
    // through UserSelectionChanged.
    QObject::connect(l, &QListWidget::itemSelectionChanged, l, Guarded([this] {
                         if (!FSyncing) UserSelectionChanged();
                     }));
    // Every click on an item is a click of the list, as on the platform: a click that did not
    // change the selection (on the selected item) notifies too.
    l->viewport()->installEventFilter(new TPressWatch(l));
    // Example: a click on row 3 while row 3 is selected changes nothing, so the flag is false and
    // LBN_SELCHANGE goes out here. A click on row 4 changes the selection; UserSelectionChanged
    // has already notified and set the flag, so only the flag is cleared. A multi-selection list
    // gets no extra notice.
    QObject::connect(l, &QListWidget::itemClicked, l, Guarded([this, l](QListWidgetItem*) {
                         const bool changed = l->property("kvt_pressSelected").toBool();
                         l->setProperty("kvt_pressSelected", false);
                         if (!changed && !FMultiSelect) Notify(this, LBN_SELCHANGE);
                     }));
    return l;
}

void TCustomListBox::InitWidget() {
    QListWidget* l = List();
    // MultiSelect with ExtendedSelect maps to Qt's extended selection, MultiSelect alone to Qt's
    // toggle-per-click selection, and anything else to single selection.
    l->setSelectionMode(FMultiSelect ? (FExtendedSelect ? QAbstractItemView::ExtendedSelection
                                                        : QAbstractItemView::MultiSelection)
                                     : QAbstractItemView::SingleSelection);
    l->setFrameShape(FBorderStyle == bsSingle ? QFrame::StyledPanel : QFrame::NoFrame);
    // Virtual lists get the delegate too, since their Qt items carry no text, and the default
    // drawing asks ItemText for each row.
    if (IsOwnerDraw() || IsVirtual()) l->setItemDelegate(new TOwnerDrawDelegate<TCustomListBox>(this, l));
    QPalette pal = l->palette();
    pal.setColor(QPalette::Base, ColorToQColor(FColor));
    pal.setColor(QPalette::Text, ColorToQColor(FFont->Color()));
    l->setPalette(pal);
    RebuildWidget();
}

// Refills Qt from the control: Count() items, empty for a virtual list, each FItemHeight high in
// owner-draw styles. It then restores the stored FSelected flags and the current row. It runs
// under FSyncing, so none of this notifies.
void TCustomListBox::RebuildWidget() {
    QListWidget* l = List();
    if (!l) return;
    ++FSyncing;
    l->clear();
    int n = Count();
    for (int i = 0; i < n; ++i) {
        auto* it = new QListWidgetItem(IsVirtual() ? String() : FItems->Get(i), l);
        if (IsOwnerDraw()) it->setSizeHint(QSize(0, FItemHeight));
    }
    for (int i = 0; i < n && i < int(FSelected.size()); ++i)
        if (FSelected[size_t(i)]) l->item(i)->setSelected(true);
    if (FItemIndex >= 0 && FItemIndex < n) {
        // A multi-selection list gets its current row with NoUpdate, so focus moves without
        // changing the selection restored above; a single-selection list selects that row alone.
        l->setCurrentRow(FItemIndex,
                         FMultiSelect ? QItemSelectionModel::NoUpdate : QItemSelectionModel::ClearAndSelect);
    } else {
        l->setCurrentRow(-1);
        if (!FMultiSelect) l->clearSelection();
    }
    --FSyncing;
}

void TCustomListBox::DestroyWnd() {
    if (QListWidget* l = List()) {
        // The index and selection are read from the widget before it is destroyed, so the next
        // RebuildWidget can put them back.
        FItemIndex = ItemIndex();
        FSelected.assign(size_t(l->count()), false);
        for (int i = 0; i < l->count(); ++i)
            FSelected[size_t(i)] = l->item(i)->isSelected();
    }
    TWinControl::DestroyWnd();
}

int TCustomListBox::Count() const {
    return IsVirtual() ? FCount : FItems->Count();
}
void TCustomListBox::SetCount(int v) {
    // A negative count becomes 0, and a chosen index past the new end is dropped: index 7 with
    // SetCount(5) becomes -1.
    FCount = std::max(0, v);
    if (FItemIndex >= FCount) FItemIndex = -1;
    RebuildWidget();
}

void TCustomListBox::SetStyle(TListBoxStyle v) {
    if (FStyle == v) return;
    FStyle = v;
    RecreateWnd();
}

int TCustomListBox::ItemIndex() const {
    if (QListWidget* l = List()) {
        // A multi-selection list's index is its current, focused row, whether selected or not.
        if (FMultiSelect) return l->currentRow();
        // A single-selection list's index is its selected item (focus alone selects nothing).
        auto sel = l->selectedItems();
        return sel.isEmpty() ? -1 : l->row(sel.first());
    }
    return FItemIndex;
}

void TCustomListBox::SetItemIndex(int v) {
    if (v < -1 || v >= Count()) v = -1;
    FItemIndex = v;
    // In a single-selection list, FSelected holds exactly one true flag, for v, or none for -1. A
    // multi-selection list's flags stay as they are.
    if (!FMultiSelect) {
        FSelected.assign(size_t(Count()), false);
        if (v >= 0) FSelected[size_t(v)] = true;
    }
    if (QListWidget* l = List()) {
        ++FSyncing;
        if (v < 0) {
            l->setCurrentRow(-1);
            if (!FMultiSelect) l->clearSelection();
        } else {
            l->setCurrentRow(v, FMultiSelect ? QItemSelectionModel::NoUpdate
                                             : QItemSelectionModel::ClearAndSelect);
        }
        --FSyncing;
    }
}

void TCustomListBox::SetItemHeight(int v) {
    // Zero or negative heights are ignored. Only owner-draw lists rebuild, since only their rows
    // take FItemHeight.
    if (v <= 0) return;
    FItemHeight = v;
    if (IsOwnerDraw()) RebuildWidget();
}

void TCustomListBox::SetMultiSelect(bool v) {
    FMultiSelect = v;
    // A live widget gets the new selection mode at once through InitWidget, which also refills it.
    if (FWidget) InitWidget();
}

bool TCustomListBox::Selected(int Index) const {
    // An out-of-range index throws EListError instead of returning false. With a widget, the
    // widget's state answers; without one, FSelected answers, and an index past its end counts as
    // unselected.
    if (Index < 0 || Index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    if (QListWidget* l = List()) return l->item(Index)->isSelected();
    return Index < int(FSelected.size()) && FSelected[size_t(Index)];
}

void TCustomListBox::SetSelected(int Index, bool v) {
    if (Index < 0 || Index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    // FSelected grows to Count() with false flags, so the index below is in range.
    if (FSelected.size() < size_t(Count())) FSelected.resize(size_t(Count()), false);
    // Selecting in a single-selection list goes through SetItemIndex, which deselects the rest.
    // Deselecting clears only that item and leaves FItemIndex.
    if (!FMultiSelect && v) {
        SetItemIndex(Index);
        return;
    }
    FSelected[size_t(Index)] = v;
    if (QListWidget* l = List()) {
        ++FSyncing;
        l->item(Index)->setSelected(v);
        --FSyncing;
    }
}

int TCustomListBox::SelCount() const {
    // -1 means single selection; otherwise the count comes from calling Selected for each item.
    if (!FMultiSelect) return -1;
    int n = 0;
    for (int i = 0; i < Count(); ++i)
        n += Selected(i);
    return n;
}

int TCustomListBox::TopIndex() const {
    if (QListWidget* l = List()) {
        // The item at viewport point (1, 1), near the top-left corner, is the top row; an empty
        // spot there gives 0.
        QListWidgetItem* it = l->itemAt(1, 1);
        return it ? l->row(it) : 0;
    }
    return FTopIndex;
}
void TCustomListBox::SetTopIndex(int v) {
    // The value is kept even when out of range; the widget scrolls only to an existing row.
    FTopIndex = v;
    if (QListWidget* l = List(); l && v >= 0 && v < l->count())
        l->scrollToItem(l->item(v), QAbstractItemView::PositionAtTop);
}

void TCustomListBox::SetSorted(bool v) {
    if (FSorted == v) return;
    FSorted = v;
    // Turning sorting off leaves the order as it is.
    if (v) FItems->SortItems();
}

void TCustomListBox::SetBorderStyle(TBorderStyle v) {
    FBorderStyle = v;
    if (QListWidget* l = List()) l->setFrameShape(v == bsSingle ? QFrame::StyledPanel : QFrame::NoFrame);
}

// Pos is in the list's coordinates, frame included, and is mapped into the viewport. Without a
// widget, rows are counted from TopIndex with FItemHeight: top 2, height 16 and Y 40 give 2 +
// 40/16 = 4. With no item there, Existing gives -1; otherwise the result is Count(), the place
// after the last item.
int TCustomListBox::ItemAtPos(const TPoint& Pos, bool Existing) {
    int n = Count();
    if (QListWidget* l = List()) {
        QPoint vp = l->viewport()->mapFrom(l, QPoint(Pos.X, Pos.Y));
        if (l->viewport()->rect().contains(vp)) {
            QListWidgetItem* it = l->itemAt(vp);
            if (it) return l->row(it);
        }
    } else {
        int i = TopIndex() + Pos.Y / std::max(1, FItemHeight);
        if (Pos.Y >= 0 && i < n) return i;
    }
    return Existing ? -1 : n;
}

// Without a widget, Index 5, FTopIndex 2 and height 16 give a rectangle at y 48 across the client
// width. With a widget, Qt's rectangle is moved from viewport to list coordinates. Index equal to
// Count() gives the slot just below the last item; any other index gives an empty rectangle.
TRect TCustomListBox::ItemRect(int Index) {
    QListWidget* l = List();
    int n = Count();
    if (!l) return Bounds(0, (Index - FTopIndex) * FItemHeight, ClientWidth(), FItemHeight);
    QPoint off = l->viewport()->mapTo(l, QPoint(0, 0));
    if (Index >= 0 && Index < n) {
        QRect r = l->visualItemRect(l->item(Index));
        return Bounds(r.x() + off.x(), r.y() + off.y(), r.width(), r.height());
    }
    if (Index == n && n > 0) {
        QRect r = l->visualItemRect(l->item(n - 1));
        return Bounds(r.x() + off.x(), r.bottom() + 1 + off.y(), r.width(), r.height());
    }
    return {};
}

void TCustomListBox::Clear() {
    FItems->Clear();
}
void TCustomListBox::ClearSelection() {
    for (int i = 0; i < Count(); ++i)
        SetSelected(i, false);
    // A single-selection list also drops its index, which clearing the flags alone does not do.
    if (!FMultiSelect) SetItemIndex(-1);
}
void TCustomListBox::SelectAll() {
    // Only a multi-selection list selects all; a single-selection list ignores the call.
    if (!FMultiSelect) return;
    for (int i = 0; i < Count(); ++i)
        SetSelected(i, true);
}

String TCustomListBox::ItemText(int Index) {
    // A virtual list asks OnData for each text and gets an empty string without a handler. A plain
    // list gives an empty string for an index out of range.
    if (!IsVirtual()) return Index >= 0 && Index < FItems->Count() ? FItems->Get(Index) : String();
    String s;
    if (OnData) OnData(this, Index, s);
    return s;
}

void TCustomListBox::UserSelectionChanged() {
    // A negative GetKeyState result means the left button is down. The change then came from a
    // press, so the itemClicked handler will not notify a second time.
    if (QListWidget* l = List(); l && GetKeyState(VK_LBUTTON) < 0) l->setProperty("kvt_pressSelected", true);
    // FItemIndex follows the widget's index, so it is current when the handlers run.
    FItemIndex = ItemIndex();
    Notify(this, LBN_SELCHANGE);
}

void TCustomListBox::DrawItem(int Index, const TRect& Rect, TOwnerDrawState State) {
    (void)State;
    if (OnDrawItem) {
        OnDrawItem(this, Index, Rect, State);
        return;
    }
    FCanvas->FillRect(Rect);
    // Rows past Count() are only filled. Text is drawn on one line, centred vertically, 2 pixels
    // in from the left, with & drawn as itself (tfNoPrefix).
    if (Index < Count()) {
        TRect r = Rect;
        r.Left += 2;
        String s = ItemText(Index);
        FCanvas->TextRect(r, s, {tfSingleLine, tfVerticalCenter, tfNoPrefix});
    }
}

void TCustomListBox::MeasureItem(int Index, int& Height) {
    if (OnMeasureItem) OnMeasureItem(this, Index, Height);
}

void TCustomListBox::DrawItemWith(QPainter* Painter, int Index, const TRect& Rect, TOwnerDrawState State) {
    // Same painting order as the combo box's DrawItemWith.
    PaintWithCanvas(FCanvas.get(), Font(), Painter, [&] {
        FCanvas->Brush()->SetColor(State.Contains(odSelected) ? clHighlight : FColor);
        FCanvas->Font()->SetColor(State.Contains(odSelected) ? clHighlightText : Font()->Color());
        DrawItem(Index, Rect, State);
        if (State.Contains(odFocused)) FCanvas->DrawFocusRect(Rect);
    });
}

void TCustomListBox::ItemsInserted(int Index) {
    if (FItemIndex >= Index) ++FItemIndex;
    // FSelected gets a false flag at Index only when Index is at most its length, so a shorter
    // flag list stays short.
    if (size_t(Index) <= FSelected.size()) FSelected.insert(FSelected.begin() + Index, false);
    if (QListWidget* l = List(); l && !FUpdating) {
        ++FSyncing;
        auto* it = new QListWidgetItem(FItems->Get(Index));
        if (IsOwnerDraw()) it->setSizeHint(QSize(0, FItemHeight));
        l->insertItem(Index, it);
        --FSyncing;
    }
}
void TCustomListBox::ItemDeleted(int Index) {
    if (FItemIndex == Index)
        FItemIndex = -1;
    else if (FItemIndex > Index)
        --FItemIndex;
    if (size_t(Index) < FSelected.size()) FSelected.erase(FSelected.begin() + Index);
    if (QListWidget* l = List(); l && !FUpdating) {
        ++FSyncing;
        // takeItem removes the item from Qt and hands it over, so it is deleted here.
        delete l->takeItem(Index);
        --FSyncing;
    }
}
void TCustomListBox::ItemChanged(int Index) {
    if (QListWidget* l = List(); l && !FUpdating && Index < l->count()) {
        ++FSyncing;
        l->item(Index)->setText(FItems->Get(Index));
        --FSyncing;
    }
}
void TCustomListBox::ItemsCleared() {
    FItemIndex = -1;
    FSelected.clear();
    if (QListWidget* l = List(); l && !FUpdating) {
        ++FSyncing;
        l->clear();
        --FSyncing;
    }
}
void TCustomListBox::ItemsUpdating(bool Updating) {
    FUpdating += Updating ? 1 : -1;
    // At the outermost end, the index is checked, FSelected is cut or padded to Count(), and Qt is
    // refilled. Without a widget, RebuildWidget returns at once.
    if (FUpdating == 0) {
        if (FItemIndex >= Count()) FItemIndex = -1;
        FSelected.resize(size_t(Count()), false);
        RebuildWidget();
    }
}

void TCustomListBox::CNCommand(TMessage& Message) {
    switch (HiWord(Message.WParam)) {
    case LBN_SELCHANGE:
        TControl::Changed();
        Click();
        break;
    case LBN_DBLCLK:
        DblClick();
        break;
    }
}

void TCustomListBox::WMGetDlgCode(TMessage& Message) {
    Message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
}

void TCustomListBox::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case CN_COMMAND:
        CNCommand(Message);
        return;
    case WM_GETDLGCODE:
        WMGetDlgCode(Message);
        return;
    case WM_LBUTTONDBLCLK:
        TWinControl::Dispatch(Message);
        // The base handles the double click first. LBN_DBLCLK, and so DblClick, follows only on an
        // existing item, not on empty space below the last one.
        if (ItemAtPos({GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)}, true) >= 0)
            Notify(this, LBN_DBLCLK);
        return;
    }
    TWinControl::Dispatch(Message);
}

void TCustomListBox::DefaultHandler(TMessage& Message) {
    switch (Message.Msg) {
    case LB_GETCURSEL:
        Message.Result = ItemIndex();
        return;
    case LB_SETCURSEL:
        SetItemIndex(int(intptr_t(Message.WParam)));
        Message.Result = ItemIndex();
        return;
    case LB_GETCOUNT:
        Message.Result = Count();
        return;
    case LB_GETTOPINDEX:
        Message.Result = TopIndex();
        return;
    case LB_SETTOPINDEX:
        SetTopIndex(int(Message.WParam));
        return;
    case LB_GETITEMHEIGHT:
        Message.Result = FItemHeight;
        return;
    case LB_SETITEMHEIGHT:
        // LB_SETITEMHEIGHT reads the height from LParam's low word.
        SetItemHeight(LoWord(uintptr_t(Message.LParam)));
        return;
    case LB_ITEMFROMPOINT: {
        int i = ItemAtPos({GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)}, true);
        // A miss answers with the last index and 1 in the high word: with 5 items, MakeLong(4, 1).
        // A hit on row 2 answers MakeLong(2, 0).
        Message.Result = i < 0 ? MakeLong(Word(std::max(0, Count() - 1)), 1) : MakeLong(Word(i), 0);
        return;
    }
    case LB_GETITEMRECT:
        // LParam carries a TRect pointer. A null pointer is skipped, but the answer is still 1.
        if (auto* r = reinterpret_cast<TRect*>(Message.LParam)) *r = ItemRect(int(Message.WParam));
        Message.Result = 1;
        return;
    case LB_SELECTSTRING:
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT: {
        // LParam points to a String, not to a character array; a null LParam searches for an empty
        // string.
        String s = Message.LParam ? *reinterpret_cast<String*>(Message.LParam) : String();
        // The search begins after the item in WParam and wraps: with 5 items and WParam 3 it tries
        // 4, 0, 1, 2, 3, and WParam -1 starts at 0. FIND matches a case-insensitive prefix and
        // FINDSTRINGEXACT the whole text. SELECTSTRING also chooses the hit. An empty list answers
        // -1.
        int start = int(intptr_t(Message.WParam)) + 1, n = Count();
        Message.Result = -1;
        for (int k = 0; k < n; ++k) {
            int i = (start + k) % std::max(1, n);
            String t = ItemText(i);
            bool hit = Message.Msg == LB_FINDSTRINGEXACT ? t.compare(s, Qt::CaseInsensitive) == 0
                                                         : t.startsWith(s, Qt::CaseInsensitive);
            if (hit) {
                Message.Result = i;
                if (Message.Msg == LB_SELECTSTRING) SetItemIndex(i);
                break;
            }
        }
        return;
    }
    }
    TWinControl::DefaultHandler(Message);
}
