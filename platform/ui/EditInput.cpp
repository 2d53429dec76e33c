// What the edits, the memo and the combo box's edit part share about their Qt windows: the table of
// Qt's own edit keys, the caret keys a memo hands its window, the X11 middle-button paste and the
// filter that keeps a Qt text window to showing the control's model, its drops becoming the
// control's paste.

#include "platform/ui/EditInput.h"

#include "platform/ui/Clipbrd.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/WindowBridge.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>

#include <climits>
#include <utility>
#include <vector>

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

} // namespace

std::span<const TQtEditKey> QtEditKeys() {
    return kQtEditKeys;
}

const TQtEditKey* FindQtEditKey(int QtKey, unsigned char Mods) {
    for (const TQtEditKey& k : kQtEditKeys)
        if (k.Key == QtKey && k.Mods == Mods) return &k;
    return nullptr;
}

unsigned char HeldEditModifiers() {
    return (GetKeyState(VK_SHIFT) < 0 ? kmShift : 0) | (GetKeyState(VK_CONTROL) < 0 ? kmCtrl : 0) |
           (GetKeyState(VK_MENU) < 0 ? kmAlt : 0);
}

namespace {
// Set while the control hands its Qt window a caret key of its own.
bool gOwnCaretKey = false;
} // namespace

void SendCaretKey(QWidget* Window, int QtKey, unsigned char Mods) {
    if (!Window) return;
    Qt::KeyboardModifiers m;
    if (Mods & kmShift) m |= Qt::ShiftModifier;
    if (Mods & kmCtrl) m |= Qt::ControlModifier;
    QKeyEvent e(QEvent::KeyPress, QtKey, m, QString());
    const bool was = gOwnCaretKey;
    gOwnCaretKey = true;
    struct TRestore {
        bool Was;
        ~TRestore() { gOwnCaretKey = Was; }
    } restore{was};
    SendOwnInputEvent(Window, &e);
}

bool PrimarySelectionText(String& Text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard || !clipboard->supportsSelection()) return false;
    Text = clipboard->text(QClipboard::Selection);
    return true;
}

void PasteAsClipboard(TWinControl* Control, const String& Text) {
    struct TOverride {
        const String* Old;
        ~TOverride() { SetClipboardTextOverride(Old); }
    } restore{SetClipboardTextOverride(&Text)};
    Control->Perform(WM_PASTE, 0, 0);
}

namespace {

// A drag that may be dropped as text: text alone, no file or URL list, no image.
bool DropsAsText(const QMimeData* Data) {
    return Data && Data->hasText() && !Data->hasUrls() && !Data->hasImage();
}

// Keeps a Qt text window to showing: see ShowOnlyEditWindow.
class TShowOnlyFilter : public QObject {
public:
    TShowOnlyFilter(QWidget* Window, TWinControl* Control, std::function<bool()> Writable,
                    std::function<void(QPoint)> PlaceCaret)
        : QObject(Window), FControl(Control), FWritable(std::move(Writable)),
          FPlaceCaret(std::move(PlaceCaret)) {}

    bool eventFilter(QObject* Object, QEvent* Event) override {
        return GuardedAnswer([&] { return Filter(static_cast<QWidget*>(Object), Event); });
    }

private:
    bool Filter(QWidget*, QEvent* Event) {
        switch (Event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::InputMethod:
            // The control's own caret keys of a memo pass; nothing else acts on the window.
            return !gOwnCaretKey;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            // The control selects by the pointer itself: Qt's window starts no drag, pastes no
            // selection and moves no caret of its own.
            return true;
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(Event);
            if (DropsAsText(drag->mimeData()) && FWritable && FWritable()) {
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
            } else {
                drag->ignore();
            }
            return true;
        }
        case QEvent::DragLeave:
            return true;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(Event);
            if (!DropsAsText(drop->mimeData()) || !FWritable || !FWritable()) {
                drop->ignore();
                return true;
            }
            const String text = drop->mimeData()->text();
            const QPoint at = drop->position().toPoint();
            // A copy: the text stays where it came from, whatever the paste makes of it. The drop
            // is taken when the paste changed the text; one the control's rules refused is not.
            drop->setDropAction(Qt::CopyAction);
            drop->ignore();
            TWinControl* control = FControl;
            const String before = control->Text();
            GuardedCall(
                [&] {
                    const auto placeCaret = [&] {
                        if (FPlaceCaret) FPlaceCaret(at);
                    };
                    if (auto* edit = dynamic_cast<TCustomEdit*>(control))
                        edit->PasteAt(text, placeCaret);
                    else {
                        placeCaret();
                        PasteAsClipboard(control, text);
                    }
                    if (control->Text() != before) drop->accept();
                },
                control);
            return true;
        }
        default:
            return false;
        }
    }

    TWinControl* FControl;
    std::function<bool()> FWritable;
    std::function<void(QPoint)> FPlaceCaret;
};

} // namespace

UINT RunEditMenu(const TEditMenuState& State, TPoint At) {
    if (!QApplication::instance()) return 0;
    const bool selection = State.SelEnd > State.SelStart;
    QMenu menu;
    std::vector<std::pair<QAction*, UINT>> commands;
    auto add = [&](const char* name, const char* text, bool enabled, UINT command) {
        QAction* a = menu.addAction(QCoreApplication::translate("QLineEdit", text));
        a->setObjectName(QLatin1String(name));
        a->setEnabled(enabled);
        commands.push_back({a, command});
    };
    add("edit-undo", "&Undo", State.Writable && State.CanUndo, WM_UNDO);
    menu.addSeparator();
    add("edit-cut", "Cu&t", State.Writable && !State.Secret && selection, WM_CUT);
    add("edit-copy", "&Copy", !State.Secret && selection, WM_COPY);
    add("edit-paste", "&Paste", State.Writable && State.CanPaste, WM_PASTE);
    add("edit-delete", "Delete", State.Writable && selection, WM_CLEAR);
    menu.addSeparator();
    add("select-all", "Select All",
        State.Length > 0 && !(State.SelStart == 0 && State.SelEnd == State.Length), EM_SETSEL);
    // The pop-up menus' own loop: an error that escapes Qt meanwhile is reported and the menu
    // stays, where QMenu::exec would end with the menu bound to its finished loop.
    QAction* chosen = nullptr;
    QObject::connect(&menu, &QMenu::triggered, &menu, Guarded([&chosen](QAction* a) { chosen = a; }));
    ExecQtMenu(&menu, At.X, At.Y);
    for (const auto& [action, command] : commands)
        if (action == chosen) return command;
    return 0;
}

void ShowModelIn(QLineEdit* Window, const TEditModel& Model, bool HideSelection) {
    if (!Window) return;
    if (Window->text() != Model.Text()) Window->setText(Model.Text());
    if (Window->isReadOnly() != Model.ReadOnly()) Window->setReadOnly(Model.ReadOnly());
    const int anchor = Model.Anchor(), caret = Model.Caret();
    // Qt paints a line edit's selection whether or not it has the focus; an edit that hides its
    // selection keeps it in the model and shows only the caret until the focus comes back.
    if (anchor == caret || (HideSelection && !Window->hasFocus())) {
        if (Window->hasSelectedText() || Window->cursorPosition() != caret) Window->setCursorPosition(caret);
    } else if (Window->selectionStart() != Model.SelStart() || Window->selectionEnd() != Model.SelEnd() ||
               Window->cursorPosition() != caret) {
        Window->setSelection(anchor, caret - anchor);
    }
}

void ShowOnlyEditWindow(QWidget* Window, TWinControl* Control, std::function<bool()> Writable,
                        std::function<void(QPoint)> PlaceCaret) {
    if (!Window) return;
    Window->setAcceptDrops(true);
    Window->installEventFilter(
        new TShowOnlyFilter(Window, Control, std::move(Writable), std::move(PlaceCaret)));
}
