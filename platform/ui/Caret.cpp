// The caret: one per application, owned by a window, drawn as a blinking bar over it.

#include "platform/ui/WindowBridge.h"

#include <QApplication>
#include <QStyleHints>
#include <QTimer>
#include <QWidget>

namespace {
// The single caret record shared by every caret function; it starts with no owner and hidden.
struct TCaret {
    HWND Owner = nullptr;
    int Width = 1, Height = 1;
    TPoint Pos;
    // Counts hides not yet matched by shows, and the bar is visible only at zero. A new caret at 1
    // shows after one ShowCaret. Two HideCaret calls and one ShowCaret leave it at 1, hidden.
    int HideCount = 1; // a new caret is hidden
    QPointer<QWidget> Bar;
    std::unique_ptr<QTimer> Blink;
};
TCaret& Caret() {
    static TCaret c;
    return c;
}

// Does nothing when the owner has no window record or widget. The bar is made lazily as a child of
// the owner's widget. Pos is moved by the non-client insets and the size kept at least 1x1. raise
// keeps the bar above its sibling widgets.
void Sync() {
    TCaret& c = Caret();
    auto* r = FindWindowRecord(c.Owner);
    if (!r || !r->Widget) return;
    if (!c.Bar) {
        c.Bar = new QWidget(r->Widget);
        c.Bar->setAttribute(Qt::WA_TransparentForMouseEvents);
        c.Bar->setAutoFillBackground(true);
        QPalette pal = c.Bar->palette();
        pal.setColor(QPalette::Window, Qt::black);
        c.Bar->setPalette(pal);
    }
    TRect nc = NonClientInsets(r);
    c.Bar->setGeometry(c.Pos.X + nc.Left, c.Pos.Y + nc.Top, std::max(1, c.Width), std::max(1, c.Height));
    c.Bar->setVisible(c.HideCount == 0);
    c.Bar->raise();
}
} // namespace

BOOL DestroyCaret() {
    TCaret& c = Caret();
    if (c.Bar) delete c.Bar.data();
    c.Blink.reset();
    c.Owner = nullptr;
    return TRUE;
}
BOOL ShowCaret(HWND h) {
    TCaret& c = Caret();
    // A null h matches whichever window owns the caret.
    if (!c.Owner || (h && h != c.Owner)) return FALSE;
    if (c.HideCount > 0) --c.HideCount;
    Sync();
    return TRUE;
}
BOOL HideCaret(HWND h) {
    TCaret& c = Caret();
    if (!c.Owner || (h && h != c.Owner)) return FALSE;
    ++c.HideCount;
    Sync();
    return TRUE;
}
BOOL SetCaretPos(int x, int y) {
    TCaret& c = Caret();
    if (!c.Owner) return FALSE;
    c.Pos = {x, y};
    Sync();
    return TRUE;
}
