// TCustomEdit over QLineEdit and TCustomMemo over QPlainTextEdit. The text, the selection and the
// undo step are the edit's model (EditModel.h); the Qt windows only show it. Keys, the pointer and
// the edit messages act on the model, with or without a window.

#include "platform/ui/StdCtrls.h"

#include "platform/ui/Clipbrd.h"
#include "platform/ui/EditInput.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"
#include "platform/ui/WindowBridge.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>

#include <algorithm>
#include <climits>

namespace {
// Sends EN_CHANGE the platform's way: the parent gets WM_COMMAND and reflects it to the edit.
void NotifyParent(TWinControl* c, Word code) {
    // Without a window there is no handle to put in LPARAM, so nothing is sent; ModelChanged then
    // reports the change through CM_TEXTCHANGED instead.
    if (!c->HandleAllocated()) return;
    // An edit with no parent gets CN_COMMAND directly, the message a parent's reflection would
    // deliver, so CNCommand still runs Change.
    if (c->Parent())
        c->Parent()->Perform(WM_COMMAND, MAKEWPARAM(0, code), LPARAM(c->Handle()));
    else
        c->Perform(CN_COMMAND, MAKEWPARAM(0, code), LPARAM(c->Handle()));
}
// With ecNormal the text is returned unchanged.
String ApplyCase(const String& s, TEditCharCase c) {
    return c == ecUpperCase ? s.toUpper() : c == ecLowerCase ? s.toLower() : s;
}
TEditModel::TCase ModelCase(TEditCharCase c) {
    return c == ecUpperCase ? TEditModel::UpperCase : c == ecLowerCase ? TEditModel::LowerCase : TEditModel::NormalCase;
}

// A memo's window shows each CR LF of the model as one line break.
int ShownPos(const String& Text, int Pos) {
    // Each CR LF pair whose LF lies before Pos takes one off. For "a\r\nb", Pos 3 (before b) gives
    // 2, the index of b in "a\nb". Pos 2, between CR and LF, also gives 2.
    int r = Pos;
    for (int i = 0; i + 1 < Pos && i + 1 < Text.size(); ++i)
        if (Text[i] == QLatin1Char('\r') && Text[i + 1] == QLatin1Char('\n')) --r;
    return r;
}
int ModelPos(const String& Text, int Shown) {
    // This is the inverse of ShownPos: each shown step moves over two model characters at a CR LF
    // and over one elsewhere. For "a\r\nb", shown 2 gives 0→1→3. A shown position past the end
    // stops at Text.size().
    int i = 0;
    for (int n = 0; i < Text.size() && n < Shown; ++n)
        i += i + 1 < Text.size() && Text[i] == QLatin1Char('\r') && Text[i + 1] == QLatin1Char('\n') ? 2 : 1;
    return i;
}
// The memo window's text with its line breaks as LF.
String ShownText(const QPlainTextEdit* e) {
    // toRawText keeps characters as stored and separates blocks with ParagraphSeparator. After the
    // replace, the string can be compared character by character with the model text once its CR
    // LF pairs are turned into LF.
    String t = e->document()->toRawText();
    t.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return t;
}

// The word around Pos: a run of characters other than white space.
void WordAt(const String& Text, int Pos, int& Start, int& End) {
    // A Pos outside the text is clamped to 0..size.
    Start = End = std::clamp(Pos, 0, int(Text.size()));
    // On white space or at the end, with a word just before, the search starts on that word. A
    // double click right after a word therefore picks the word.
    if ((End >= Text.size() || Text[End].isSpace()) && Start > 0 && !Text[Start - 1].isSpace()) --Start, --End;
    // The character at End decides whether the run collected is white space or a word.
    const bool space = End < Text.size() && Text[End].isSpace();
    // Going back stops before an LF and going forward stops before a CR, so a white-space run
    // never spans a line break. For "ab cd" at Pos 5, this gives Start 3 and End 5, which is "cd".
    while (Start > 0 && Text[Start - 1].isSpace() == space && Text[Start - 1] != QLatin1Char('\n'))
        --Start;
    while (End < Text.size() && Text[End].isSpace() == space && Text[End] != QLatin1Char('\r'))
        ++End;
}

} // namespace

// The edit as its model's host: the model's rules meet the control's here.
struct TCustomEdit::TModelHost : TEditModelHost {
    explicit TModelHost(TCustomEdit* Edit) : E(Edit) {}
    // The model passes each character that comes in through the control's PastedChar before using
    // it.
    Char EditInputChar(Char C) override { return E->PastedChar(C); }
    bool EditShapeChange(TEditChange& Change) override { return E->ShapeEditChange(Change); }
    // The model asks before each change. The edit refuses changes while its ReadOnly is set.
    bool EditMayChange(const TEditChange&) override { return E->EditCanModify(); }
    void EditChanged(bool TextChanged) override { E->ModelChanged(TextChanged); }
    bool EditCommand(UINT Msg) override {
        // The key's command is the control's message: a descendant handling it sees every route.
        E->Perform(Msg, 0, 0);
        // The message counts as handled whatever the control did with it.
        return true;
    }
    String EditClipboardText() override { return Clipboard()->AsText(); }
    void EditSetClipboardText(const String& Text) override { Clipboard()->SetAsText(Text); }
    void EditBeep() override { MessageBeep(0); }
    // Moves that depend on the window's layout are answered by the control; the memo answers
    // through its QPlainTextEdit.
    int EditLayoutMove(TCaretMove Move, int From) override { return E->LayoutMove(Move, From); }
    // E is not owned. The edit's destructor unhooks the model so the model never calls through E
    // after it is gone.
    TCustomEdit* E;
};

TCustomEdit::TCustomEdit(TComponent* AOwner) : TWinControl(AOwner) {
    FControlStyle = {csClickEvents, csSetCaption, csDoubleClicks};
    FTabStop = true;
    FParentColor = false;
    FColor = clWindow;
    FBrush->SetColor(FColor);
    // The edit starts with a single-line model. TCustomMemo's constructor replaces it with a
    // multi-line one and hooks the same host to it.
    FModel = std::make_unique<TEditModel>(false);
    FModelHost = std::make_unique<TModelHost>(this);
    FModel->SetHost(FModelHost.get());
    // The default size is 121 by 21.
    SetBounds(0, 0, 121, 21);
}
TCustomEdit::~TCustomEdit() {
    // The window may still report to the control while it goes: the model reports no more.
    FModel->SetHost(nullptr);
}

QLineEdit* TCustomEdit::LineEdit() const {
    // This is null without a window, and also in a memo, whose window is a QPlainTextEdit.
    return qobject_cast<QLineEdit*>(FWidget);
}

void TCustomEdit::CreateParams(TCreateParams& Params) {
    TWinControl::CreateParams(Params);
    // Each property adds its platform style bit. The Qt window itself is set up from the fields in
    // InitWidget and the setters.
    Params.Style |= ES_AUTOHSCROLL | ES_AUTOVSCROLL;
    if (FBorderStyle == bsSingle) Params.ExStyle |= WS_EX_CLIENTEDGE;
    if (FReadOnly) Params.Style |= ES_READONLY;
    if (FNumbersOnly) Params.Style |= ES_NUMBER;
    if (FCharCase == ecUpperCase) Params.Style |= ES_UPPERCASE;
    if (FCharCase == ecLowerCase) Params.Style |= ES_LOWERCASE;
    if (FAlignment == taCenter) Params.Style |= ES_CENTER;
    if (FAlignment == taRightJustify) Params.Style |= ES_RIGHT;
}

QWidget* TCustomEdit::CreateWidget(const TCreateParams&, QWidget* ParentWidget) {
    auto* e = new QLineEdit(ParentWidget);
    e->setFocusPolicy(Qt::StrongFocus);
    // No Qt menu is shown: the edit's own menu comes from WM_CONTEXTMENU through ShowEditMenu.
    e->setContextMenuPolicy(Qt::NoContextMenu);
    e->setDragEnabled(false);
    // The window shows whatever the model holds: its own limit would cut text set by code.
    e->setMaxLength(1 << 30);
    // The window gets the paste check and the caret placement for a point. PlaceCaretAt maps the
    // point into the edit's window first.
    ShowOnlyEditWindow(
        e, this, [this] { return CanTakePaste(); }, [this, e](const QPoint& p) { PlaceCaretAt(e, p); });
    return e;
}

void TCustomEdit::InitWidget() {
    QLineEdit* e = LineEdit();
    if (!e) return;
    // While the window is filled, FCreatingText keeps ModelChanged and CNCommand from running
    // OnChange.
    FCreatingText = true;
    // Only whether PasswordChar is set matters here. Qt's password mode draws its own mask
    // character.
    e->setEchoMode(FPasswordChar != Char(0) ? QLineEdit::Password : QLineEdit::Normal);
    e->setFrame(FBorderStyle == bsSingle);
    e->setPlaceholderText(FTextHint);
    Qt::Alignment a = FAlignment == taRightJustify ? Qt::AlignRight
                      : FAlignment == taCenter     ? Qt::AlignHCenter
                                                   : Qt::AlignLeft;
    e->setAlignment(a | Qt::AlignVCenter);
    QPalette pal = e->palette();
    pal.setColor(QPalette::Base, ColorToQColor(FColor));
    pal.setColor(QPalette::Text, ColorToQColor(FFont->Color()));
    e->setPalette(pal);
    // The window shows the model's text and selection as they stand when it is created.
    ShowModel();
    FCreatingText = false;
}

void TCustomEdit::ShowModel() {
    QLineEdit* e = LineEdit();
    // The flag stops a nested ShowModel while this one is updating the window.
    if (!e || FShowingModel) return;
    TFlagScope showing(FShowingModel);
    ShowModelIn(e, *FModel, FHideSelection);
}

int TCustomEdit::PositionAt(TPoint P) {
    QLineEdit* e = LineEdit();
    // P is in the line edit's coordinates. Without a window the result is -1, which callers treat
    // as "no position".
    return e ? FModel->ValidPos(e->cursorPositionAt(QPoint(P.X, P.Y))) : -1;
}

void TCustomEdit::PlaceCaretAt(QWidget* Window, const QPoint& At) {
    if (!FWidget) return;
    // The point may come from a child window, such as a memo's viewport, so it is mapped into the
    // control's window first.
    const QPoint p = Window == FWidget ? At : Window->mapTo(FWidget, At);
    const int pos = PositionAt(TPoint(p.x(), p.y()));
    // A press places a collapsed selection. A point that gives no position changes nothing.
    if (pos >= 0) FModel->SetSelection(pos, pos);
}

void TCustomEdit::ModelChanged(bool TextChanged) {
    // The window is updated on every model change, including selection-only ones. Only text
    // changes are reported further.
    ShowModel();
    if (!TextChanged || FCreatingText) return;
    // With a window, EN_CHANGE reaches Change through CNCommand.
    if (HandleAllocated())
        // The change report runs the control's handlers (OnChange, a parent's): an error there
        // is the control's, reported, and leaves the text changed.
        GuardedCall([this] { NotifyParent(this, EN_CHANGE); }, this);
    else if (!FSettingText)
        Perform(CM_TEXTCHANGED, 0, 0);
}

bool TCustomEdit::ReplaceEditText(const TEditChange& Change) {
    return FModel->Replace(Change);
}

bool TCustomEdit::EditCanModify() {
    return !FReadOnly;
}

bool TCustomEdit::CanTakePaste() {
    // The model's read-only state is used here. SetReadOnly keeps it equal to FReadOnly.
    return !FModel->ReadOnly();
}

void TCustomEdit::PasteAt(const String& Text, const std::function<void()>& PlaceCaret) {
    // The caret is placed before the paste, so the text goes in at that point. Empty text only
    // moves the caret.
    if (PlaceCaret) PlaceCaret();
    if (!Text.isEmpty()) PasteAsClipboard(this, Text);
}

String TCustomEdit::GetText() const {
    return FModel->Text();
}

void TCustomEdit::SetTextCore(const String& v) {
    {
        // The scope clears FSettingText before CM_TEXTCHANGED goes out, so later changes report
        // normally.
        TFlagScope setting(FSettingText);
        // A memo's caret goes to the start, an edit's to the end.
        FModel->SetText(v, !IsMultiLine());
    }
    // One CM_TEXTCHANGED is sent per set. CMTextChanged turns it into Change only when there is no
    // window, since EN_CHANGE has already done that otherwise.
    Perform(CM_TEXTCHANGED, 0, 0);
}

void TCustomEdit::CMTextChanged(TMessage& Message) {
    TWinControl::CMTextChanged(Message);
    // With a window, Change comes from EN_CHANGE through CNCommand, so running it here as well
    // would report the change twice.
    if (!HandleAllocated()) Change();
}

void TCustomEdit::Change() {
    TControl::Changed();
    if (OnChange) OnChange(this);
}

void TCustomEdit::CNCommand(TMessage& Message) {
    // Other notification codes are ignored.
    if (HiWord(Message.WParam) == EN_CHANGE && !FCreatingText) Change();
}

void TCustomEdit::DoEnter() {
    // Auto-select applies only to a single-line edit, and not while the left button is held on it,
    // so a click keeps the caret where it placed it. Memos switch FAutoSelect off anyway.
    if (FAutoSelect && !LeftButtonHeldOn(this) && !IsMultiLine()) SelectAll();
    TWinControl::DoEnter();
}

void TCustomEdit::CMEnter(TMessage&) {
    DoEnter();
}

void TCustomEdit::WMGetDlgCode(TMessage& Message) {
    Message.Result = DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL;
    // For an edit that is not a memo, memo is null and the WantReturns and WantTabs checks do not
    // apply.
    auto* memo = dynamic_cast<TCustomMemo*>(this);
    // A memo without WantReturns leaves Enter and Escape to the form (its default and cancel
    // buttons); Ctrl+Enter still breaks its line, as the buttons take neither key with Ctrl.
    if (IsMultiLine() && (!memo || memo->WantReturns())) Message.Result |= DLGC_WANTALLKEYS;
    // A memo that wants tabs keeps Tab from the dialog keys and types it.
    if (memo && memo->WantTabs()) Message.Result |= DLGC_WANTTAB;
}

void TCustomEdit::SetMaxLength(int v) {
    FMaxLength = v;
    // Zero or a negative value means no limit: the model gets 0. For example, -5 gives a limit of
    // 0.
    FModel->SetLimit(v > 0 ? v : 0);
}

int TCustomEdit::RoomForInput() {
    if (FMaxLength <= 0) return INT_MAX;
    // The selected characters will be replaced, so they count as room. With limit 10, text length
    // 8 and 3 selected, the room is 10-8+3 = 5. Text over the limit, set by code, gives 0.
    return std::max(0, FMaxLength - int(FModel->Text().size()) + (FModel->SelEnd() - FModel->SelStart()));
}
bool TCustomEdit::HasTextToDelete(bool Forward) {
    const TEditModel& m = *FModel;
    // A selection can always be deleted. Without one, Delete needs the caret before the end and
    // Backspace needs it after the start.
    if (m.SelStart() != m.SelEnd()) return true;
    return Forward ? m.Caret() < int(m.Text().size()) : m.Caret() > 0;
}
void TCustomEdit::SetReadOnly(bool v) {
    FReadOnly = v;
    FModel->SetReadOnly(v);
    // ShowModel passes the new read-only state on to the window.
    ShowModel();
}
void TCustomEdit::SetPasswordChar(Char v) {
    FPasswordChar = v;
    // The model only learns whether a mask is set. The character itself is not passed on.
    FModel->SetPassword(v != Char(0));
    if (QLineEdit* e = LineEdit()) e->setEchoMode(v != Char(0) ? QLineEdit::Password : QLineEdit::Normal);
}
void TCustomEdit::SetNumbersOnly(bool v) {
    FNumbersOnly = v;
    FModel->SetNumbersOnly(v);
}
void TCustomEdit::SetCharCase(TEditCharCase v) {
    FCharCase = v;
    FModel->SetCase(ModelCase(v));
    // The model cases what is typed from now on. The present text is converted once here, and
    // ecNormal leaves it as it is.
    if (v != ecNormal) SetTextDirect(ApplyCase(GetText(), v));
}
void TCustomEdit::SetBorderStyle(TBorderStyle v) {
    FBorderStyle = v;
    if (QLineEdit* e = LineEdit()) e->setFrame(v == bsSingle);
}
void TCustomEdit::SetAlignment(TAlignment v) {
    FAlignment = v;
    if (QLineEdit* e = LineEdit()) {
        Qt::Alignment a = v == taRightJustify ? Qt::AlignRight
                          : v == taCenter     ? Qt::AlignHCenter
                                              : Qt::AlignLeft;
        e->setAlignment(a | Qt::AlignVCenter);
    }
}
void TCustomEdit::SetTextHint(const String& v) {
    FTextHint = v;
    if (QLineEdit* e = LineEdit()) e->setPlaceholderText(v);
}
bool TCustomEdit::Modified() const {
    return FModel->Modified();
}
void TCustomEdit::SetModified(bool v) {
    FModel->SetModified(v);
}

// --- selection -----------------------------------------------------------------------------------
int TCustomEdit::SelStart() {
    // The selection is read through EM_GETSEL, so a descendant that handles that message decides
    // the answer. s and e receive the start and end.
    DWORD s = 0, e = 0;
    Perform(EM_GETSEL, WPARAM(&s), LPARAM(&e));
    return int(s);
}
int TCustomEdit::SelLength() {
    DWORD s = 0, e = 0;
    Perform(EM_GETSEL, WPARAM(&s), LPARAM(&e));
    return int(e) - int(s);
}
void TCustomEdit::SetSelStart(int v) {
    Perform(EM_SETSEL, WPARAM(v), LPARAM(v));
}
void TCustomEdit::SetSelLength(int v) {
    // The start stays and the end becomes start plus v. For example, start 2 and v 3 select 2..5.
    int s = SelStart();
    Perform(EM_SETSEL, WPARAM(s), LPARAM(s + v));
    Perform(EM_SCROLLCARET, 0, 0);
}
String TCustomEdit::SelText() {
    // The text is cut from the model using the selection read through the messages.
    int s = SelStart(), l = SelLength();
    return FModel->Text().mid(s, l);
}
void TCustomEdit::SelectAll() {
    // An end of -1 means the end of the text, so this selects 0..length.
    Perform(EM_SETSEL, 0, -1);
}
void TCustomEdit::ClearSelection() {
    Perform(WM_CLEAR, 0, 0);
}
void TCustomEdit::Clear() {
    // The whole text is replaced through SetText, so the change is reported like any other set.
    SetText(String());
}
void TCustomEdit::Undo() {
    Perform(WM_UNDO, 0, 0);
}
void TCustomEdit::ClearUndo() {
    Perform(EM_EMPTYUNDOBUFFER, 0, 0);
}

// The selection: read, set, replaced by a text.
bool TCustomEdit::EditSelectionMessage(TMessage& Message) {
    TEditModel& m = *FModel;
    switch (Message.Msg) {
    case EM_GETSEL: {
        const int s = m.SelStart(), en = m.SelEnd();
        // Each pointer is optional. The packed Result holds each end in 16 bits, so only the
        // pointers carry positions above 65535.
        if (Message.WParam) *reinterpret_cast<DWORD*>(Message.WParam) = DWORD(s);
        if (Message.LParam) *reinterpret_cast<DWORD*>(Message.LParam) = DWORD(en);
        Message.Result = MakeLong(Word(s), Word(en));
        return true;
    }
    case EM_SETSEL: {
        const int n = int(m.Text().size());
        int s = int(intptr_t(Message.WParam)), en = int(Message.LParam);
        // A start of -1 deselects.
        if (s == -1) {
            // Deselect: the caret stays.
            m.SetSelection(m.Caret(), m.Caret());
            return true;
        }
        // Read as unsigned, any other negative start is 0x7FFFFFFF or more, so it also lands at
        // the end of the text.
        if (uint32_t(Message.WParam) >= 0x7FFFFFFF) s = n;
        // An end that is negative or past the text becomes the text's end; (0, -1) selects
        // everything.
        if (en < 0 || en > n) en = n;
        m.SetSelection(s, en);
        return true;
    }
    case EM_REPLACESEL:
        // LParam points to a String, and null replaces the selection with nothing. The WParam flag
        // is passed to the model as given.
        m.ReplaceSelection(Message.LParam ? *reinterpret_cast<String*>(Message.LParam) : String(),
                           Message.WParam != 0);
        return true;
    }
    return false;
}

// Undo and the clipboard commands, the model's; its read-only state refuses the changing ones.
bool TCustomEdit::EditClipboardMessage(TMessage& Message) {
    TEditModel& m = *FModel;
    switch (Message.Msg) {
    case EM_CANUNDO:
        // Result is set only where the message has an answer: the undo test, and 1 for an undo.
        Message.Result = m.CanUndo();
        return true;
    case EM_EMPTYUNDOBUFFER:
        m.EmptyUndo();
        return true;
    case EM_UNDO:
    case WM_UNDO:
        m.Undo();
        Message.Result = 1;
        return true;
    case WM_CUT:
        // Cut, Copy and Paste reach the clipboard through the host's EditClipboardText and
        // EditSetClipboardText.
        m.Cut();
        return true;
    case WM_COPY:
        m.Copy();
        return true;
    case WM_PASTE:
        m.Paste();
        return true;
    case WM_CLEAR:
        m.Clear();
        return true;
    }
    return false;
}

// Lines, the formatting rectangle, margins and character positions.
bool TCustomEdit::EditLayoutMessage(TMessage& Message) {
    QLineEdit* e = LineEdit();
    const TEditModel& m = *FModel;
    // A negative WParam means the line of the selection start.
    const auto lineOf = [&](WPARAM w) { return int(intptr_t(w)) < 0 ? m.LineOf(m.SelStart()) : m.LineOf(int(w)); };
    switch (Message.Msg) {
    case EM_GETLINECOUNT:
        Message.Result = m.LineCount();
        return true;
    case EM_LINEFROMCHAR:
        Message.Result = lineOf(Message.WParam);
        return true;
    case EM_LINEINDEX: {
        // Here a negative WParam means the caret's line. A line number past the last line gives
        // -1.
        const int line = int(intptr_t(Message.WParam)) < 0 ? m.LineOf(m.Caret()) : int(Message.WParam);
        Message.Result = line < m.LineCount() ? m.LineStart(line) : -1;
        return true;
    }
    case EM_LINELENGTH:
        Message.Result = m.LineLength(lineOf(Message.WParam));
        return true;
    case EM_GETRECT:
        if (auto* r = reinterpret_cast<TRect*>(Message.LParam)) {
            // The text area is the client rectangle inset by 2 at the sides and 1 at the top and
            // bottom, plus the window's margins. A 121×21 client with no margins gives 2,1,119,20.
            QMargins mg = e ? e->textMargins() : QMargins();
            TRect cr = ClientRect();
            *r = {cr.Left + 2 + mg.left(), cr.Top + 1 + mg.top(), cr.Right - 2 - mg.right(),
                  cr.Bottom - 1 - mg.bottom()};
        }
        return true;
    case EM_SETRECT:
    case EM_SETRECTNP:
        // This is the inverse of EM_GETRECT, and it needs a window. Each margin is clipped at 0.
        // On a 121×21 client, a rectangle 10,1,119,20 gives a left margin of 8 and all other
        // margins 0.
        if (auto* r = reinterpret_cast<const TRect*>(Message.LParam); r && e) {
            TRect cr = ClientRect();
            e->setTextMargins(std::max(0, r->Left - 2), std::max(0, r->Top - 1),
                              std::max(0, cr.Right - 2 - r->Right), std::max(0, cr.Bottom - 1 - r->Bottom));
        }
        return true;
    case EM_GETMARGINS: {
        QMargins mg = e ? e->textMargins() : QMargins();
        // The left margin goes in the low word and the right margin in the high word.
        Message.Result = MakeLong(Word(mg.left()), Word(mg.right()));
        return true;
    }
    case EM_SETMARGINS:
        if (e) {
            QMargins mg = e->textMargins();
            // Only the sides named in WParam change. Their widths come from LParam's low word for
            // the left and its high word for the right.
            if (Message.WParam & EC_LEFTMARGIN) mg.setLeft(LoWord(uintptr_t(Message.LParam)));
            if (Message.WParam & EC_RIGHTMARGIN) mg.setRight(HiWord(uintptr_t(Message.LParam)));
            e->setTextMargins(mg);
        }
        return true;
    case EM_CHARFROMPOS:
        // Without a window PositionAt gives -1, which is answered as 0.
        Message.Result = std::max(0, PositionAt(TPoint(GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam))));
        return true;
    case EM_POSFROMCHAR:
        if (e) {
            QFontMetrics fm(e->font());
            const String text = m.Text();
            // x is the margin plus 2 plus the font's width of the text before the character, and y
            // is always 1. In a memo LineEdit() is null, so Result stays as it came.
            int i = std::clamp(int(Message.WParam), 0, int(text.size()));
            int x = e->textMargins().left() + 2 + fm.horizontalAdvance(text.left(i));
            Message.Result = MakeLong(Word(x), Word(1));
        }
        return true;
    }
    return false;
}

// Edit-control messages, on the model with or without a window.
bool TCustomEdit::EditMessage(TMessage& Message) {
    switch (Message.Msg) {
    // Nothing needs scrolling here, so the message is only taken.
    case EM_SCROLLCARET:
        return true;
    case EM_LIMITTEXT:
        // A WParam of 0 means no limit; SetMaxLength passes any non-positive value to the model as
        // 0.
        SetMaxLength(int(Message.WParam));
        return true;
    case EM_SETREADONLY:
        SetReadOnly(Message.WParam != 0);
        Message.Result = 1;
        return true;
    case EM_GETMODIFY:
        Message.Result = Modified();
        return true;
    case EM_SETMODIFY:
        SetModified(Message.WParam != 0);
        return true;
    default:
        // The helpers are tried in order, and the first one that handles the message ends the
        // search.
        return EditSelectionMessage(Message) || EditClipboardMessage(Message) || EditLayoutMessage(Message);
    }
}

void TCustomEdit::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    // These four go to the edit's own handlers without the base Dispatch.
    case CN_COMMAND:
        CNCommand(Message);
        return;
    case CM_TEXTCHANGED:
        CMTextChanged(Message);
        return;
    case CM_ENTER:
        CMEnter(Message);
        return;
    case WM_GETDLGCODE:
        WMGetDlgCode(Message);
        return;
    case CM_COLORCHANGED:
    case CM_FONTCHANGED:
        // The palette is rebuilt from FColor and the font colour after the base handling, the same
        // way InitWidget sets it.
        TWinControl::Dispatch(Message);
        if (FWidget) {
            QPalette pal = FWidget->palette();
            pal.setColor(QPalette::Base, ColorToQColor(FColor));
            pal.setColor(QPalette::Text, ColorToQColor(FFont->Color()));
            FWidget->setPalette(pal);
        }
        return;
    }
    TWinControl::Dispatch(Message);
}

// The edit's own menu: its commands are the edit's messages, sent once the menu has closed.
void TCustomEdit::ShowEditMenu(TMessage& Message) {
    // The message counts as handled even when no menu can be shown.
    Message.Result = 1;
    if (!HandleAllocated() || !QApplication::instance()) return;
    // The edit gets the focus first, so the command it picks acts on it.
    if (GetFocus() != Handle()) ::SetFocus(Handle());
    DWORD s = 0, e = 0;
    Perform(EM_GETSEL, WPARAM(&s), LPARAM(&e));
    TEditMenuState state;
    // The changing commands are offered where their keys could change the text (a data-aware
    // edit's record may go into edit for them).
    state.Writable = CanTakePaste();
    state.Secret = FPasswordChar != Char(0);
    state.CanUndo = Perform(EM_CANUNDO, 0, 0) != 0;
    state.CanPaste = !Clipboard()->AsText().isEmpty();
    state.SelStart = int(s);
    state.SelEnd = int(e);
    state.Length = int(Text().size());
    TPoint at{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
    // (-1, -1) marks a menu opened from the keyboard, which appears at the centre of the control
    // in screen coordinates.
    if (at.X == -1 && at.Y == -1) at = ClientToScreen({Width() / 2, Height() / 2});
    const UINT command = RunEditMenu(state, at);
    // The menu's EM_SETSEL stands for Select All, so it is sent with 0 and -1. Other commands go
    // with zero parameters, and 0 means nothing was chosen.
    if (command == EM_SETSEL)
        Perform(EM_SETSEL, 0, -1);
    else if (command)
        Perform(command, 0, 0);
}

void TCustomEdit::DefaultHandler(TMessage& Message) {
    if (Message.Msg == WM_CONTEXTMENU) {
        ShowEditMenu(Message);
        return;
    }
    if (Message.Msg == WM_SETFOCUS) {
        // The Qt window drops its selection when it loses the focus and may select on its own
        // when it gets it back: it shows the model's again, which the next key acts on.
        TWinControl::DefaultHandler(Message);
        ShowModel();
        return;
    }
    // Pointer messages come first, then keys, then edit messages. Whatever none of them takes goes
    // to the base handler.
    if (EditMouseMessage(Message)) return;
    if (EditKeyMessage(Message)) return;
    if (EditMessage(Message)) return;
    TWinControl::DefaultHandler(Message);
}

// The keys and characters that reach the edit window act on the model, by the platform's rules:
// the Qt window never gets them.
bool TCustomEdit::EditKeyMessage(TMessage& Message) {
    switch (Message.Msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        // WParam is the virtual key. The model applies it together with the modifiers held at that
        // moment.
        FModel->KeyDown(Word(Message.WParam), HeldEditModifiers());
        return true;
    case WM_CHAR:
        // WParam carries one UTF-16 unit.
        FModel->KeyChar(QChar(char16_t(Message.WParam)), HeldEditModifiers());
        return true;
    case WM_SYSCHAR:
        // Alt with a key types nothing (the key may be a menu's).
        return true;
    }
    return false;
}

// The pointer on the edit window: a press places the caret (Shift: extends the selection), a
// move with the button held selects, a double click selects a word, the middle button's release
// pastes the X11 selection where it lets go. The Qt window does none of it by itself.
bool TCustomEdit::EditMouseMessage(TMessage& Message) {
    // Every pointer message here carries its point in LParam, in the window's coordinates.
    const TPoint p(GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam));
    TEditModel& m = *FModel;
    switch (Message.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        const int pos = PositionAt(p);
        // A press that gives no position is still taken, so it does not reach the base handler.
        if (pos < 0) return true;
        if (Message.Msg == WM_LBUTTONDBLCLK) {
            int start, end;
            WordAt(m.Text(), pos, start, end);
            m.SetSelection(start, end);
        } else {
            // With Shift held the anchor stays where it is, so the selection grows from it to the
            // press.
            m.SetSelection(Message.WParam & MK_SHIFT ? m.Anchor() : pos, pos);
        }
        // Both a press and a double click start a drag selection that keeps the anchor they set.
        FPointerSelecting = true;
        return true;
    }
    case WM_MOUSEMOVE:
        // A move without the left button ends the drag, even if the release was never seen.
        if (FPointerSelecting && (Message.WParam & MK_LBUTTON)) {
            const int pos = PositionAt(p);
            if (pos >= 0) m.SetSelection(m.Anchor(), pos);
        } else {
            FPointerSelecting = false;
        }
        return true;
    case WM_LBUTTONUP:
        FPointerSelecting = false;
        return true;
    case WM_MBUTTONUP: {
        String text;
        // Nothing is pasted when the release point gives no position or there is no selection
        // text.
        if (PositionAt(p) < 0 || !PrimarySelectionText(text)) return true;
        // The position is found again when the paste runs, so the text goes where the button was
        // let go.
        PasteAt(text, [this, p] {
            const int pos = PositionAt(p);
            if (pos >= 0) FModel->SetSelection(pos, pos);
        });
        return true;
    }
    // These are taken and do nothing, so they never reach the base handler.
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// TCustomMemo
namespace {
// The memo's text seen as lines. Nothing is stored: every call splits the whole text again, and
// every change joins all the lines and sets the whole text.
class TMemoStrings : public TStrings {
public:
    explicit TMemoStrings(TCustomMemo* m) : FMemo(m) {}
    // CR LF, a lone CR and a lone LF each end a line. A trailing break adds no empty line, and
    // empty text has no lines. "a\r\nb\n" gives ["a","b"], and "a\n\nb" gives ["a","","b"].
    std::vector<String> Lines() const {
        String t = FMemo->Text();
        std::vector<String> r;
        if (t.isEmpty()) return r;
        int start = 0;
        for (int i = 0; i < t.size(); ++i) {
            if (t[i] == QLatin1Char('\r') || t[i] == QLatin1Char('\n')) {
                r.push_back(t.mid(start, i - start));
                if (t[i] == QLatin1Char('\r') && i + 1 < t.size() && t[i + 1] == QLatin1Char('\n')) ++i;
                start = i + 1;
            }
        }
        if (start < t.size()) r.push_back(t.mid(start));
        return r;
    }
    // The lines are joined with CR LF and no trailing break. Put, Insert and Delete therefore do
    // not keep lone CR or LF breaks or a final break.
    void SetLines(const std::vector<String>& l) {
        String t;
        for (size_t i = 0; i < l.size(); ++i) {
            if (i) t += QStringLiteral("\r\n");
            t += l[i];
        }
        FMemo->SetText(t);
    }
    String Get(int Index) const override {
        auto l = Lines();
        // An index outside 0..Count-1 is reported through Error.
        if (Index < 0 || Index >= int(l.size()))
            Error(QStringLiteral("List index out of bounds (%d)"), Index);
        return l[size_t(Index)];
    }
    int GetCount() const override { return int(Lines().size()); }
    void Put(int Index, const String& S) override {
        auto l = Lines();
        if (Index < 0 || Index >= int(l.size()))
            Error(QStringLiteral("List index out of bounds (%d)"), Index);
        l[size_t(Index)] = S;
        SetLines(l);
    }
    void Insert(int Index, const String& S) override {
        auto l = Lines();
        // An index equal to Count appends: Insert(2,"c") on ["a","b"] gives "a\r\nb\r\nc".
        if (Index < 0 || Index > int(l.size())) Error(QStringLiteral("List index out of bounds (%d)"), Index);
        l.insert(l.begin() + Index, S);
        SetLines(l);
    }
    void Delete(int Index) override {
        auto l = Lines();
        if (Index < 0 || Index >= int(l.size()))
            Error(QStringLiteral("List index out of bounds (%d)"), Index);
        l.erase(l.begin() + Index);
        SetLines(l);
    }
    void Clear() override { FMemo->SetText(String()); }
    String GetText() const override {
        String t = FMemo->Text();
        // A line break is added unless the text already ends with LF, so "a" becomes "a\r\n" and
        // empty text stays empty.
        if (!t.isEmpty() && !t.endsWith(QLatin1Char('\n'))) t += QStringLiteral("\r\n");
        return t;
    }
    void SetText(const String& v) override {
        String t = v;
        // One trailing CR LF or LF is dropped, matching what GetText adds; "a\r\n\r\n" becomes
        // "a\r\n".
        if (t.endsWith(QStringLiteral("\r\n")))
            t.chop(2);
        else if (t.endsWith(QLatin1Char('\n')))
            t.chop(1);
        FMemo->SetText(t);
    }

private:
    TCustomMemo* FMemo;
};
} // namespace

TCustomMemo::TCustomMemo(TComponent* AOwner) : TCustomEdit(AOwner) {
    FLines = std::make_unique<TMemoStrings>(this);
    FAutoSelect = false;
    // The single-line model made by TCustomEdit's constructor is released here. The multi-line one
    // needs the host hooked again, and the current WantReturns and WantTabs values.
    FModel = std::make_unique<TEditModel>(true);
    FModel->SetHost(FModelHost.get());
    FModel->SetWantReturns(FWantReturns);
    FModel->SetWantTabs(FWantTabs);
    // The position is kept and the size becomes 185 by 89.
    SetBounds(FLeft, FTop, 185, 89);
}
TCustomMemo::~TCustomMemo() = default;

QPlainTextEdit* TCustomMemo::TextEdit() const {
    return qobject_cast<QPlainTextEdit*>(FWidget);
}

QWidget* TCustomMemo::CreateWidget(const TCreateParams&, QWidget* ParentWidget) {
    auto* e = new QPlainTextEdit(ParentWidget);
    e->setFocusPolicy(Qt::StrongFocus);
    e->setContextMenuPolicy(Qt::NoContextMenu);
    e->setTabChangesFocus(false);
    // The model keeps the one undo step; the window keeps none.
    e->setUndoRedoEnabled(false);
    const auto writable = [this] { return CanTakePaste(); };
    // The frame gets only the paste check. The viewport, where the pointer lands, also places the
    // caret, using points mapped from the viewport.
    ShowOnlyEditWindow(e, this, writable, nullptr);
    QWidget* viewport = e->viewport();
    ShowOnlyEditWindow(viewport, this, writable, [this, viewport](const QPoint& p) { PlaceCaretAt(viewport, p); });
    return e;
}

void TCustomMemo::InitWidget() {
    QPlainTextEdit* e = TextEdit();
    if (!e) return;
    // As in the edit, FCreatingText keeps the first fill of the window from running OnChange.
    FCreatingText = true;
    // With FWordWrap set, lines wrap at the window's width.
    e->setLineWrapMode(FWordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    // Each scroll bar is either always shown or never shown.
    e->setVerticalScrollBarPolicy(
        FScrollBars == ssVertical || FScrollBars == ssBoth ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    e->setHorizontalScrollBarPolicy(FScrollBars == ssHorizontal || FScrollBars == ssBoth
                                        ? Qt::ScrollBarAlwaysOn
                                        : Qt::ScrollBarAlwaysOff);
    e->setFrameShape(FBorderStyle == bsSingle ? QFrame::StyledPanel : QFrame::NoFrame);
    QPalette pal = e->palette();
    pal.setColor(QPalette::Base, ColorToQColor(FColor));
    pal.setColor(QPalette::Text, ColorToQColor(FFont->Color()));
    e->setPalette(pal);
    ShowModel();
    FCreatingText = false;
}

void TCustomMemo::ShowModel() {
    QPlainTextEdit* e = TextEdit();
    if (!e || FShowingModel) return;
    TFlagScope showing(FShowingModel);
    const TEditModel& m = *FModel;
    const String& text = m.Text();
    String shown = text;
    // The window holds LF where the model holds CR LF, so both sides are compared in that form.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const String now = ShownText(e);
    if (now != shown) {
        // Only the part that differs is replaced: the window keeps its scroll position.
        int pre = 0;
        while (pre < now.size() && pre < shown.size() && now[pre] == shown[pre])
            ++pre;
        int suf = 0;
        // The suffix stops where the prefix ends, so the two never overlap. For now "abc" and
        // shown "abXc", pre is 2 and suf is 1, so the empty range 2..2 receives "X".
        while (suf < now.size() - pre && suf < shown.size() - pre &&
               now[now.size() - 1 - suf] == shown[shown.size() - 1 - suf])
            ++suf;
        QTextCursor c(e->document());
        c.setPosition(pre);
        c.setPosition(int(now.size()) - suf, QTextCursor::KeepAnchor);
        c.insertText(shown.mid(pre, shown.size() - pre - suf));
    }
    // The window's read-only flag is changed only when it differs from the model's.
    if (e->isReadOnly() != m.ReadOnly()) e->setReadOnly(m.ReadOnly());
    // The model's caret and anchor are converted to window positions, where each CR LF counts as
    // one.
    const int caret = ShownPos(text, m.Caret());
    // Qt paints a memo's selection without the focus too; a memo that hides its selection keeps
    // it in the model and shows only the caret until the focus comes back.
    const int anchor = FHideSelection && !e->hasFocus() ? caret : ShownPos(text, m.Anchor());
    QTextCursor c = e->textCursor();
    // The window's cursor is set only when its anchor or caret differs from the model's.
    if (c.anchor() != anchor || c.position() != caret) {
        c.setPosition(anchor);
        c.setPosition(caret, QTextCursor::KeepAnchor);
        e->setTextCursor(c);
    }
}

int TCustomMemo::PositionAt(TPoint P) {
    QPlainTextEdit* e = TextEdit();
    if (!e) return -1;
    // P is in the QPlainTextEdit's coordinates, while cursorForPosition takes viewport points. The
    // shown position is converted back with ModelPos.
    const QPoint at = e->viewport()->mapFrom(e, QPoint(P.X, P.Y));
    return FModel->ValidPos(ModelPos(FModel->Text(), e->cursorForPosition(at).position()));
}

// The memo's window lays out its lines: a line move, a page move and a wrapped line's start and
// end are where its own key would take its caret, which then goes back into the model.
int TCustomMemo::LayoutMove(TCaretMove Move, int From) {
    QPlainTextEdit* e = TextEdit();
    if (!e) return -1;
    const int key = Move == TCaretMove::LineUp      ? Qt::Key_Up
                    : Move == TCaretMove::LineDown  ? Qt::Key_Down
                    : Move == TCaretMove::PageUp    ? Qt::Key_PageUp
                    : Move == TCaretMove::PageDown  ? Qt::Key_PageDown
                    : Move == TCaretMove::LineStart ? Qt::Key_Home
                    : Move == TCaretMove::LineEnd   ? Qt::Key_End
                                                    : 0;
    // Moves that are not listed here get -1, and they are left to the model.
    if (!key) return -1;
    // The window first shows the model, so its text matches the one From is measured in.
    ShowModel();
    const String& text = FModel->Text();
    QTextCursor c = e->textCursor();
    // Setting the position also drops the window's selection. A selection is kept only when the
    // cursor already stands at From.
    if (c.position() != ShownPos(text, From)) {
        c.setPosition(ShownPos(text, From));
        e->setTextCursor(c);
    }
    // With a selection shown the window keeps its anchor (and the column it is heading for).
    SendCaretKey(e, key, c.hasSelection() ? kmShift : kmNone);
    return ModelPos(text, e->textCursor().position());
}

void TCustomMemo::SetWantReturns(bool v) {
    FWantReturns = v;
    FModel->SetWantReturns(v);
}
void TCustomMemo::SetWantTabs(bool v) {
    FWantTabs = v;
    FModel->SetWantTabs(v);
}
void TCustomMemo::SetWordWrap(bool v) {
    FWordWrap = v;
    if (QPlainTextEdit* e = TextEdit())
        e->setLineWrapMode(v ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}
// InitWidget is run again, which also sets wrap, frame and palette again and shows the model.
void TCustomMemo::SetScrollBars(TScrollStyle v) {
    FScrollBars = v;
    if (FWidget) InitWidget();
}
void TCustomMemo::SetCaretPos(const TPoint& p) {
    const TEditModel& m = *FModel;
    if (p.Y < 0 || p.Y >= m.LineCount()) return;
    // P.Y is a line and P.X a column, clamped to the line. For a line that starts at 5 with length
    // 3, X 10 gives position 8. A line outside the text changes nothing.
    const int pos = m.LineStart(p.Y) + std::clamp(p.X, 0, m.LineLength(p.Y));
    FModel->SetSelection(pos, pos);
}

void TCustomMemo::DefaultHandler(TMessage& Message) {
    // The memo answers WM_GETDLGCODE itself, with the WantReturns and WantTabs checks, before the
    // edit's own handling.
    if (Message.Msg == WM_GETDLGCODE) {
        WMGetDlgCode(Message);
        return;
    }
    if (Message.Msg == WM_KILLFOCUS) {
        TCustomEdit::DefaultHandler(Message);
        // After the focus goes, ShowModel sees that the window has lost it. A memo with
        // HideSelection then shows only its caret.
        ShowModel();
        return;
    }
    TCustomEdit::DefaultHandler(Message);
}
