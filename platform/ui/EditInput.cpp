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
    if (Message.Msg != WM_KEYDOWN) return 0;
    const bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
    if (Message.WParam == VK_INSERT && shift && !ctrl) return WM_PASTE;
    if (Message.WParam == VK_INSERT && ctrl && !shift) return WM_COPY;
    if (Message.WParam == VK_DELETE && shift && !ctrl) return WM_CUT;
    return 0;
}

bool IsRedoKey(HWND Window, const TMessage& Message) {
    switch (Message.Msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_CHAR:
    case WM_SYSCHAR:
        break;
    default:
        return false;
    }
    QEvent* e = Window ? CurrentInputEvent(Window, Message.Msg) : nullptr;
    if (!e || e->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(e);
    if (key->matches(QKeySequence::Redo)) return true;
    // The bindings of every desktop, whichever one Qt follows here.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    return (key->key() == Qt::Key_Y && mods == Qt::ControlModifier) ||
           (key->key() == Qt::Key_Z && mods == (Qt::ControlModifier | Qt::ShiftModifier));
}

bool LineEditCommand(QLineEdit* Edit, TMessage& Message, bool ReadOnly, int Room) {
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
            // breaks the Qt edit takes; what fits the control's limit.
            String t = Clipboard()->AsText();
            t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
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
