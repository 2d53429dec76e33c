// The ways text reaches an edit window besides typing, shared by the edits, the memo and the
// combo box's edit part: clipboard keys, the X11 middle-button paste and dropped text all become
// the control's messages.

#include "platform/ui/EditInput.h"

#include "platform/ui/Clipbrd.h"
#include "platform/ui/WindowBridge.h"

#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>

#include <climits>

namespace {

using R = TEditKeyRoute;
constexpr unsigned char S = kmShift, C = kmCtrl, A = kmAlt;

// Found by driving Qt 6's QLineEdit and QPlainTextEdit on X11 with every key and modifier: the
// keys they act on besides typing a key's text. The platform's edit treats the clipboard and undo
// keys through the control's messages (so its own rules hold), moves the caret the same way, and
// has nothing of Qt's Emacs-like keys, word deletions, redo or the keys of Sun keyboards.
const TQtEditKey kQtEditKeys[] = {
    {Qt::Key_Left, 0, qtBothEdits, "caret left", R::Caret},
    {Qt::Key_Left, S, qtBothEdits, "selects left", R::Caret},
    {Qt::Key_Left, C, qtBothEdits, "caret a word left", R::Caret},
    {Qt::Key_Left, C | S, qtBothEdits, "selects a word left", R::Caret},
    {Qt::Key_Right, 0, qtBothEdits, "caret right", R::Caret},
    {Qt::Key_Right, S, qtBothEdits, "selects right", R::Caret},
    {Qt::Key_Right, C, qtBothEdits, "caret a word right", R::Caret},
    {Qt::Key_Right, C | S, qtBothEdits, "selects a word right", R::Caret},
    {Qt::Key_Home, 0, qtBothEdits, "caret to the line's start", R::Caret},
    {Qt::Key_Home, S, qtBothEdits, "selects to the line's start", R::Caret},
    {Qt::Key_Home, C, qtBothEdits, "caret to the text's start", R::Caret},
    {Qt::Key_Home, C | S, qtBothEdits, "selects to the text's start", R::Caret},
    {Qt::Key_End, 0, qtBothEdits, "caret to the line's end", R::Caret},
    {Qt::Key_End, S, qtBothEdits, "selects to the line's end", R::Caret},
    {Qt::Key_End, C, qtBothEdits, "caret to the text's end", R::Caret},
    {Qt::Key_End, C | S, qtBothEdits, "selects to the text's end", R::Caret},
    {Qt::Key_Up, 0, qtTextEdit, "caret a line up", R::Caret},
    {Qt::Key_Up, S, qtTextEdit, "selects a line up", R::Caret},
    {Qt::Key_Down, 0, qtTextEdit, "caret a line down", R::Caret},
    {Qt::Key_Down, S, qtTextEdit, "selects a line down", R::Caret},
    {Qt::Key_PageUp, 0, qtTextEdit, "caret a page up", R::Caret},
    {Qt::Key_PageUp, S, qtTextEdit, "selects a page up", R::Caret},
    {Qt::Key_PageDown, 0, qtTextEdit, "caret a page down", R::Caret},
    {Qt::Key_PageDown, S, qtTextEdit, "selects a page down", R::Caret},
    {Qt::Key_Up, C, qtBothEdits, "completes (line) or scrolls (text)", R::Nothing},
    {Qt::Key_Up, C | S, qtLineEdit, "completes", R::Nothing},
    {Qt::Key_Down, C, qtBothEdits, "completes (line) or scrolls (text)", R::Nothing},
    {Qt::Key_Down, C | S, qtLineEdit, "completes", R::Nothing},
    {Qt::Key_Delete, 0, qtBothEdits, "deletes the next character", R::Delete},
    {Qt::Key_Delete, S, qtBothEdits, "cuts", R::Command, WM_CUT},
    {Qt::Key_Delete, C, qtBothEdits, "deletes to the word's end", R::Nothing},
    {Qt::Key_Backspace, 0, qtBothEdits, "deletes the previous character", R::Backspace},
    {Qt::Key_Backspace, S, qtBothEdits, "deletes the previous character", R::Backspace},
    {Qt::Key_Backspace, C, qtBothEdits, "deletes to the word's start", R::Nothing},
    {Qt::Key_Backspace, C | S, qtBothEdits, "deletes to the word's start", R::Nothing},
    {Qt::Key_Backspace, C | A, qtBothEdits, "deletes to the word's start", R::Nothing},
    {Qt::Key_Backspace, A, qtBothEdits, "deletes the previous character", R::Command, WM_UNDO},
    {Qt::Key_Backspace, A | S, qtBothEdits, "deletes the previous character", R::Nothing},
    {Qt::Key_Insert, S, qtBothEdits, "pastes", R::Command, WM_PASTE},
    {Qt::Key_Insert, C, qtBothEdits, "copies", R::Command, WM_COPY},
    {Qt::Key_Insert, C | S, qtBothEdits, "pastes the X selection", R::Nothing},
    {Qt::Key_A, C, qtBothEdits, "selects all", R::SelectAll},
    {Qt::Key_C, C, qtBothEdits, "copies", R::Command, WM_COPY},
    {Qt::Key_V, C, qtBothEdits, "pastes", R::Command, WM_PASTE},
    {Qt::Key_X, C, qtBothEdits, "cuts", R::Command, WM_CUT},
    {Qt::Key_Z, C, qtBothEdits, "undoes", R::Command, WM_UNDO},
    {Qt::Key_Z, C | S, qtBothEdits, "redoes", R::Nothing},
    {Qt::Key_Y, C, qtBothEdits, "redoes (where the desktop binds it)", R::Nothing},
    {Qt::Key_D, C, qtBothEdits, "deletes the next character", R::Nothing},
    {Qt::Key_E, C, qtBothEdits, "caret to the line's end", R::Nothing},
    {Qt::Key_K, C, qtBothEdits, "cuts to the line's end", R::Nothing},
    {Qt::Key_U, C, qtLineEdit, "cuts the whole line", R::Nothing},
    {Qt::Key_F14, 0, qtBothEdits, "undoes (Sun keyboards)", R::Nothing},
    {Qt::Key_F16, 0, qtBothEdits, "copies (Sun keyboards)", R::Nothing},
    {Qt::Key_F18, 0, qtBothEdits, "pastes (Sun keyboards)", R::Nothing},
    {Qt::Key_F20, 0, qtBothEdits, "cuts (Sun keyboards)", R::Nothing},
    {Qt::Key_Return, 0, qtTextEdit, "breaks the line", R::NewLine},
    {Qt::Key_Return, S, qtTextEdit, "breaks the line", R::NewLine},
    {Qt::Key_Enter, 0, qtTextEdit, "breaks the line", R::NewLine},
    {Qt::Key_Tab, 0, qtTextEdit, "types a tab", R::Tab},
    {Qt::Key_Direction_L, 0, qtTextEdit, "text runs left to right", R::Nothing},
    {Qt::Key_Direction_R, 0, qtTextEdit, "text runs right to left", R::Nothing},
    // A key's text with Alt or Ctrl held: Qt types it, the platform's edit does not.
    {Qt::Key_Q, A, qtLineEdit, "types q", R::Nothing},
    {Qt::Key_Apostrophe, C, qtBothEdits, "types '", R::Nothing},
    {Qt::Key_Apostrophe, C | A, qtBothEdits, "types '", R::Nothing},
};

unsigned char HeldModifiers() {
    return (GetKeyState(VK_SHIFT) < 0 ? kmShift : 0) | (GetKeyState(VK_CONTROL) < 0 ? kmCtrl : 0) |
           (GetKeyState(VK_MENU) < 0 ? kmAlt : 0);
}

} // namespace

std::span<const TQtEditKey> QtEditKeys() {
    return kQtEditKeys;
}

const TQtEditKey* FindQtEditKey(int QtKey, unsigned char Mods) {
    for (const TQtEditKey& k : kQtEditKeys)
        if (k.Key == QtKey && k.Mods == Mods) return &k;
    return nullptr;
}

UINT EditCommandOfKey(const TMessage& Message) {
    if (Message.Msg == WM_CHAR) {
        switch (Message.WParam) {
        case 3:
            return WM_COPY;
        case 22:
            return WM_PASTE;
        case 24:
            return WM_CUT;
        case 26:
            return WM_UNDO;
        }
        return 0;
    }
    if (Message.Msg != WM_KEYDOWN && Message.Msg != WM_SYSKEYDOWN) return 0;
    const int key = Message.WParam == VK_BACK ? int(Qt::Key_Backspace) : VKToQtKey(Word(Message.WParam));
    const TQtEditKey* k = key ? FindQtEditKey(key, HeldModifiers()) : nullptr;
    // Ctrl+C and the like act through their characters.
    return k && k->Route == TEditKeyRoute::Command && (key < Qt::Key_A || key > Qt::Key_Z) ? k->Command : 0;
}

TEditKeyAction EditKeyAction(const TMessage& Message, bool MultiLine) {
    TEditKeyAction a;
    const auto route = [&a](TEditKeyRoute r, UINT command = 0) {
        a.Kind = TEditKeyAction::Route;
        a.Do = r;
        a.Command = command;
        return a;
    };
    switch (Message.Msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        a.Mods = HeldModifiers();
        a.QtKey = Message.WParam >= VK_F1 && Message.WParam < VK_F1 + 24 ? int(Qt::Key_F1 + (Message.WParam - VK_F1))
                  : Message.WParam == VK_BACK                         ? int(Qt::Key_Backspace)
                  : Message.WParam == VK_TAB ? int(Qt::Key_Tab)
                  : Message.WParam == VK_RETURN ? int(Qt::Key_Return)
                                                : VKToQtKey(Word(Message.WParam));
        a.Entry = a.QtKey ? FindQtEditKey(a.QtKey, a.Mods) : nullptr;
        if (!a.Entry) return route(TEditKeyRoute::Nothing);
        switch (a.Entry->Route) {
        case TEditKeyRoute::Caret:
            return route(a.Entry->QtWindows & (MultiLine ? qtTextEdit : qtLineEdit) ? TEditKeyRoute::Caret
                                                                                     : TEditKeyRoute::Nothing);
        case TEditKeyRoute::Delete:
            return route(TEditKeyRoute::Delete);
        case TEditKeyRoute::Command:
            if (UINT c = EditCommandOfKey(Message)) return route(TEditKeyRoute::Command, c);
            return route(TEditKeyRoute::Nothing);
        default:
            // Backspace, line breaks, tabs, Ctrl+A and Ctrl+C... act through their characters.
            return route(TEditKeyRoute::Nothing);
        }
    }
    case WM_CHAR: {
        const auto c = ushort(Message.WParam);
        // Ctrl+Shift+Z is Qt's redo, which the platform's edit does not have.
        if (c == 26 && (HeldModifiers() & kmShift)) return route(TEditKeyRoute::Nothing);
        if (UINT command = EditCommandOfKey(Message)) return route(TEditKeyRoute::Command, command);
        if (c >= 32 && c != 0x7F) {
            a.Kind = TEditKeyAction::Typed;
            return a;
        }
        switch (c) {
        case 1:
            return route(TEditKeyRoute::SelectAll);
        case 8:
            return route(TEditKeyRoute::Backspace);
        case 9:
            return route(MultiLine ? TEditKeyRoute::Tab : TEditKeyRoute::Nothing);
        case 10:
        case 13:
            return route(MultiLine ? TEditKeyRoute::NewLine : TEditKeyRoute::Nothing);
        }
        return route(TEditKeyRoute::Nothing);
    }
    case WM_SYSCHAR:
        // Alt with a key types nothing (the key may be a menu's).
        return route(TEditKeyRoute::Nothing);
    }
    return a;
}

void SendCaretKey(QWidget* Window, int QtKey, unsigned char Mods) {
    if (!Window) return;
    Qt::KeyboardModifiers m;
    if (Mods & kmShift) m |= Qt::ShiftModifier;
    if (Mods & kmCtrl) m |= Qt::ControlModifier;
    QKeyEvent e(QEvent::KeyPress, QtKey, m, QString());
    SendOwnInputEvent(Window, &e);
}

String TypedText(const String& Text, const std::function<Char(Char)>& Typed) {
    if (!Typed) return Text;
    String r;
    r.reserve(Text.size());
    for (QChar c : Text) {
        // Line breaks and tabs are no typed characters here: they stay as they are.
        if (c.unicode() < 32) {
            r += c;
            continue;
        }
        const Char t = Typed(c);
        if (t != Char(0)) r += t;
    }
    return r;
}

bool LineEditCommand(QLineEdit* Edit, TMessage& Message, bool ReadOnly, int Room,
                     const std::function<Char(Char)>& Typed) {
    switch (Message.Msg) {
    case EM_UNDO:
    case WM_UNDO:
        if (Edit && !ReadOnly) Edit->undo();
        Message.Result = 1;
        return true;
    case WM_CUT:
        if (Edit && !ReadOnly) Edit->cut();
        return true;
    case WM_COPY:
        if (Edit) Edit->copy();
        return true;
    case WM_PASTE:
        if (Edit && !ReadOnly && Room > 0) {
            // The control's clipboard (which may stand for a selection or a drop), in the line
            // breaks the Qt edit takes, as typing the same characters would leave it; what fits
            // the control's limit.
            String t = Clipboard()->AsText();
            t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            t = TypedText(t, Typed);
            if (!t.isEmpty()) Edit->insert(Room == INT_MAX ? t : t.left(Room));
        }
        return true;
    case WM_CLEAR:
        if (Edit && !ReadOnly) Edit->del();
        return true;
    }
    return false;
}

void PasteAsClipboard(TWinControl* Control, const String& Text) {
    struct TOverride {
        const String* Old;
        ~TOverride() { SetClipboardTextOverride(Old); }
    } restore{SetClipboardTextOverride(&Text)};
    Control->Perform(WM_PASTE, 0, 0);
}

namespace {

// The memo whose text Window shows (its viewport), or nullptr.
QPlainTextEdit* MemoOfViewport(QWidget* Window) {
    auto* memo = Window ? qobject_cast<QPlainTextEdit*>(Window->parentWidget()) : nullptr;
    return memo && memo->viewport() == Window ? memo : nullptr;
}

bool IsTextWindow(QWidget* Window) {
    return qobject_cast<QLineEdit*>(Window) || MemoOfViewport(Window);
}

bool IsReadOnlyWindow(QWidget* Window) {
    if (auto* line = qobject_cast<QLineEdit*>(Window)) return line->isReadOnly();
    if (QPlainTextEdit* memo = MemoOfViewport(Window)) return memo->isReadOnly();
    return true;
}

// The caret (without a selection) at a point of the window.
void PlaceCaretAt(QWidget* Window, QPoint At) {
    if (auto* line = qobject_cast<QLineEdit*>(Window))
        line->setCursorPosition(line->cursorPositionAt(At));
    else if (QPlainTextEdit* memo = MemoOfViewport(Window))
        memo->setTextCursor(memo->cursorForPosition(At));
}

// Drops of text on an edit window become pastes of the control at the drop point.
class TDropAsPaste : public QObject {
public:
    TDropAsPaste(QWidget* Window, TWinControl* Control) : QObject(Window), FControl(Control) {}

    bool eventFilter(QObject* Object, QEvent* Event) override {
        return GuardedAnswer([&] { return Filter(static_cast<QWidget*>(Object), Event); });
    }

private:
    bool Filter(QWidget* window, QEvent* Event) {
        switch (Event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(Event);
            // A writable window shows where the text goes; one read-only for now still takes it,
            // as its paste may make it writable (a data-aware edit of a browsing record).
            if (!drag->mimeData()->hasText() || !IsReadOnlyWindow(window)) return false;
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(Event);
            if (!drop->mimeData()->hasText()) return false;
            const String text = drop->mimeData()->text();
            const QPoint at = drop->position().toPoint();
            // A copy: the text stays where it came from, whatever the paste makes of it.
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            QDragLeaveEvent leave; // the window forgets its drop caret
            QCoreApplication::sendEvent(window, &leave);
            TWinControl* control = FControl;
            GuardedCall(
                [&] {
                    PlaceCaretAt(window, at);
                    PasteAsClipboard(control, text);
                },
                control);
            return true;
        }
        default:
            return false;
        }
    }

    TWinControl* FControl;
};

} // namespace

bool PasteSelectionOnMiddleRelease(TWinControl* Control, TMessage& Message) {
    if (Message.Msg != WM_MBUTTONUP || !Control->HandleAllocated()) return false;
    const HWND h = Control->Handle();
    QEvent* e = CurrentInputEvent(h, WM_MBUTTONUP);
    QWidget* window = CurrentInputTarget(h, WM_MBUTTONUP);
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!e || e->type() != QEvent::MouseButtonRelease || !IsTextWindow(window) || !clipboard ||
        !clipboard->supportsSelection())
        return false;
    MarkInputEventDelivered(h, WM_MBUTTONUP);
    PlaceCaretAt(window, static_cast<QMouseEvent*>(e)->position().toPoint());
    const String text = clipboard->text(QClipboard::Selection);
    if (!text.isEmpty()) PasteAsClipboard(Control, text);
    return true;
}

void PasteDroppedText(QWidget* Window, TWinControl* Control) {
    if (Window) Window->installEventFilter(new TDropAsPaste(Window, Control));
}
