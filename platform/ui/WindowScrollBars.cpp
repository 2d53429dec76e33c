// Window scroll bars with the Win32 SCROLLINFO rules, and the non-client insets they take.

#include "platform/ui/WindowBridge.h"

#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

// Maps the Qt step actions onto scroll codes: the "Add" actions move toward the maximum, so
// SliderPageStepAdd gives SB_PAGEDOWN; SliderMove and SliderNoAction fall to the default and give
// -1.
int ScrollCodeOfSliderAction(int Action) {
    switch (Action) {
    case QAbstractSlider::SliderSingleStepAdd:
        return SB_LINEDOWN;
    case QAbstractSlider::SliderSingleStepSub:
        return SB_LINEUP;
    case QAbstractSlider::SliderPageStepAdd:
        return SB_PAGEDOWN;
    case QAbstractSlider::SliderPageStepSub:
        return SB_PAGEUP;
    case QAbstractSlider::SliderToMinimum:
        return SB_TOP;
    case QAbstractSlider::SliderToMaximum:
        return SB_BOTTOM;
    default:
        return -1;
    }
}

namespace {

// Only SB_HORZ and SB_VERT index Bars; SB_CTL, SB_BOTH or -1 give null. recOut is filled even
// then, and it is null when the handle is not registered. Callers look the bar up again after each
// message they send, since a handler may have unregistered the window.
TScrollBarState* BarOf(HWND h, int bar, TWindowRecord** recOut = nullptr) {
    auto* r = FindWindowRecord(h);
    if (recOut) *recOut = r;
    if (!r || (bar != SB_HORZ && bar != SB_VERT)) return nullptr;
    return &r->Bars[bar];
}

// The last position the thumb may take: the range includes the page.
int MaxPos(const SCROLLINFO& si) {
    // Example: nMin 0, nMax 99, nPage 10 gives 99 - 9 = 90; nPage 0 gives 99; a page wider than
    // the range gives nMin.
    int page = int(si.nPage);
    return std::max(si.nMin, si.nMax - std::max(page - 1, 0));
}

bool RangeNeedsBar(const SCROLLINFO& si) {
    if (si.nMax <= si.nMin) return false;
    if (si.nPage != 0 && long(si.nPage) > long(si.nMax) - long(si.nMin)) return false;
    return true;
}

// Declared ahead because the release handler made in MakeQtBar calls it, and it calls MakeQtBar in
// turn.
void SyncQtBar(TWindowRecord* r, int bar);

// Each message goes through the guard on its own, as each is its own message on the platform: a
// window whose handler raises on a step still gets the SB_ENDSCROLL that follows it.
void SendScroll(TWindowRecord* r, int bar, int code, int pos) {
    // A record without a control (message-only, or detached) gets no scroll messages.
    if (!r || !r->Control) return;
    TWinControl* c = r->Control;
    GuardedCall(
        [c, bar, code, pos] {
            // Only the low 16 bits of pos fit in wParam. A handler that needs a wider position
            // reads it through GetScrollInfo. lParam 0 marks the window's own bar rather than a
            // bar control.
            TMessage m{UINT(bar == SB_HORZ ? WM_HSCROLL : WM_VSCROLL),
                       MAKEWPARAM(Word(code), Word(SmallInt(pos))), 0, 0};
            c->WindowProc(m);
        },
        c);
}

// A window's own bar. The wheel over it is the window's wheel, as the bar is part of the window:
// the bar itself does not take it (its thumb would move as if held, and stay held).
class TWindowQtBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

protected:
    // An ignored wheel event goes on to the parent widget, the window the bar was made in.
    void wheelEvent(QWheelEvent* Event) override { Event->ignore(); }
};

// The bar is a child of the window's widget and goes with it. The handlers capture the handle, not
// the record, and find the record again each time, so a window that is gone meanwhile is just
// skipped. NoFocus keeps a click on the bar from taking the keyboard focus off the window.
QScrollBar* MakeQtBar(TWindowRecord* r, int bar) {
    auto* sb = new TWindowQtBar(bar == SB_HORZ ? Qt::Horizontal : Qt::Vertical, r->Widget);
    sb->setProperty("kvt_ncbar", true);
    sb->setFocusPolicy(Qt::NoFocus);
    HWND h = r->Handle;
    QObject::connect(sb, &QAbstractSlider::actionTriggered, sb, Guarded([h, bar, sb](int action) {
                         TWindowRecord* rec = nullptr;
                         TScrollBarState* st = BarOf(h, bar, &rec);
                         if (!st) return;
                         // A drag only reports the thumb: nTrackPos follows it, while nPos stays
                         // until the window sets it.
                         if (action == QAbstractSlider::SliderMove) {
                             st->Tracking = true;
                             st->Info.nTrackPos = sb->sliderPosition();
                             SendScroll(rec, bar, SB_THUMBTRACK, st->Info.nTrackPos);
                             return;
                         }
                         const int code = ScrollCodeOfSliderAction(action);
                         if (code < 0) return;
                         // The window moves the thumb itself (SetScrollInfo); the bar does not.
                         sb->setSliderPosition(st->Info.nPos);
                         SendScroll(rec, bar, code, st->Info.nPos);
                         // The step's handler may have destroyed the window, so SB_ENDSCROLL is
                         // sent only when its bar is still found.
                         if (BarOf(h, bar, &rec)) SendScroll(rec, bar, SB_ENDSCROLL, 0);
                     }));
    // Qt reports the end of a thumb drag with sliderReleased. Tracking is tested so that a release
    // with no SliderMove before it sends nothing.
    QObject::connect(sb, &QAbstractSlider::sliderReleased, sb, Guarded([h, bar] {
                         TWindowRecord* rec = nullptr;
                         TScrollBarState* st = BarOf(h, bar, &rec);
                         if (!st || !st->Tracking) return;
                         // The window reads the released thumb's place through GetScrollInfo (SIF_TRACKPOS)
                         // while it handles SB_THUMBPOSITION, so the bar is still tracking then.
                         SendScroll(rec, bar, SB_THUMBPOSITION, st->Info.nTrackPos);
                         if ((st = BarOf(h, bar, &rec))) {
                             st->Tracking = false;
                             SendScroll(rec, bar, SB_ENDSCROLL, 0);
                             // While tracking, SyncQtBar left the value alone; resyncing now moves
                             // the thumb to the nPos the window chose.
                             if ((st = BarOf(h, bar, &rec))) SyncQtBar(rec, bar);
                         }
                     }));
    return sb;
}

// A hidden bar keeps its widget and is only hidden; the widget is made on the first sync that
// finds the bar visible.
void SyncQtBar(TWindowRecord* r, int bar) {
    auto& st = r->Bars[bar];
    if (!r->Widget) return;
    if (!st.Visible) {
        if (st.Bar) st.Bar->hide();
        return;
    }
    if (!st.Bar) st.Bar = MakeQtBar(r, bar);
    // The blocker keeps the range and value set here from emitting the bar's signals.
    QSignalBlocker block(st.Bar);
    // Qt's range counts thumb positions, so its maximum is MaxPos: 0..99 with page 10 becomes
    // 0..90 with page step 10.
    st.Bar->setRange(st.Info.nMin, MaxPos(st.Info));
    st.Bar->setPageStep(std::max(1, int(st.Info.nPage)));
    st.Bar->setSingleStep(1);
    // During a drag the thumb stays where the user holds it.
    if (!st.Tracking) st.Bar->setValue(st.Info.nPos);
    // A bar kept visible by SIF_DISABLENOSCROLL with nothing to scroll shows but stays disabled.
    st.Bar->setEnabled(st.Enabled && RangeNeedsBar(st.Info));
}

// Used when a bar appears or goes: that changes the client area, and the control is told with
// SIZE_RESTORED whatever its state.
void Relayout(TWindowRecord* r) {
    LayoutScrollBars(r);
    if (r->Control) {
        // The client area changed size: the window learns it as a resize.
        TRect cr = r->Control->ClientRect();
        TMessage m{WM_SIZE, SIZE_RESTORED, MAKELPARAM(Word(cr.Width()), Word(cr.Height())), 0};
        r->Control->WindowProc(m);
    }
}

} // namespace

// The same width is used on all four sides, and a thick frame takes the place of a dialog frame.
// Example: WS_BORDER with WS_EX_CLIENTEDGE gives 3 pixels.
TRect BorderInsets(DWORD Style, DWORD ExStyle) {
    int b = 0;
    if (Style & WS_BORDER) b += 1;
    if (ExStyle & WS_EX_CLIENTEDGE) b += 2;
    if (ExStyle & WS_EX_STATICEDGE) b += 1;
    if (Style & WS_THICKFRAME)
        b += 4;
    else if (Style & WS_DLGFRAME)
        b += 3;
    return {b, b, b, b};
}

// Top-level windows get no border insets, since the window manager draws their frame, and child
// windows ignore frame styles. Example: a child with WS_BORDER and a visible vertical bar of
// extent 16 gets Right 17 and 1 on the other sides.
TRect NonClientInsets(TWindowRecord* Rec) {
    if (!Rec || !Rec->Control || Rec->Native) return {};
    auto* c = Rec->Control;
    TRect r = (c->Parent() || c->ParentWindow())
                  ? BorderInsets(c->WindowStyle() & ~(WS_THICKFRAME | WS_DLGFRAME), c->WindowExStyle())
                  : TRect{};
    r.Top += Rec->MenuHeight;
    const TRect m = c->NonClientMargins();
    r.Left += m.Left, r.Top += m.Top, r.Right += m.Right, r.Bottom += m.Bottom;
    bool left = c->UseRightToLeftScrollBar() || (c->WindowExStyle() & WS_EX_LEFTSCROLLBAR);
    if (Rec->Bars[SB_VERT].Visible) (left ? r.Left : r.Right) += ScrollBarExtent();
    if (Rec->Bars[SB_HORZ].Visible) r.Bottom += ScrollBarExtent();
    return r;
}

// The borders and margins here follow NonClientInsets, but without the menu height.
void LayoutScrollBars(TWindowRecord* r) {
    if (!r || !r->Widget) return;
    auto* c = r->Control;
    TRect b = c && (c->Parent() || c->ParentWindow()) && !r->Native
                  ? BorderInsets(c->WindowStyle() & ~(WS_THICKFRAME | WS_DLGFRAME), c->WindowExStyle())
                  : TRect{};
    if (c) {
        const TRect m = c->NonClientMargins();
        b.Left += m.Left, b.Top += m.Top, b.Right += m.Right, b.Bottom += m.Bottom;
    }
    int w = r->Widget->width(), h = r->Widget->height(), e = ScrollBarExtent();
    bool hv = r->Bars[SB_HORZ].Visible, vv = r->Bars[SB_VERT].Visible;
    bool left = c && (c->UseRightToLeftScrollBar() || (c->WindowExStyle() & WS_EX_LEFTSCROLLBAR));
    // Syncing first creates the bars just made visible before they are placed, and hides those
    // that are not.
    for (int bar : {SB_HORZ, SB_VERT})
        SyncQtBar(r, bar);
    if (vv && r->Bars[SB_VERT].Bar) {
        int x = left ? b.Left : w - b.Right - e;
        // The vertical bar leaves the corner to the horizontal one: a height of 200, borders of 1
        // and extent 16 give 200 - 2 - 16 = 182.
        r->Bars[SB_VERT].Bar->setGeometry(x, b.Top, e, std::max(0, h - b.Top - b.Bottom - (hv ? e : 0)));
        r->Bars[SB_VERT].Bar->show();
        // Raised so that child widgets of the window do not cover the bar.
        r->Bars[SB_VERT].Bar->raise();
    }
    if (hv && r->Bars[SB_HORZ].Bar) {
        // A vertical bar on the left pushes the horizontal one right by its extent.
        int x = b.Left + (left && vv ? e : 0);
        r->Bars[SB_HORZ].Bar->setGeometry(x, h - b.Bottom - e,
                                          std::max(0, w - b.Left - b.Right - (vv ? e : 0)), e);
        r->Bars[SB_HORZ].Bar->show();
        r->Bars[SB_HORZ].Bar->raise();
    }
}

// SB_CTL goes to the bar control itself as SBM_SETSCROLLINFO. For the window's own bars the redraw
// flag is unused, and the result is the position after clamping.
int SetScrollInfo(HWND h, int bar, const SCROLLINFO* si, BOOL) {
    TWindowRecord* r = nullptr;
    if (bar == SB_CTL) {
        auto* c = FindControl(h);
        if (!c || !si) return 0;
        TMessage m{SBM_SETSCROLLINFO, 1, LPARAM(si), 0};
        c->WindowProc(m);
        return int(m.Result);
    }
    auto* st = BarOf(h, bar, &r);
    if (!st || !si) return 0;
    SCROLLINFO& s = st->Info;
    if (si->fMask & SIF_RANGE) {
        s.nMin = si->nMin;
        s.nMax = si->nMax;
    }
    if (si->fMask & SIF_PAGE) {
        // The page is kept within the range size: 0..99 allows at most 100, so 150 becomes 100; an
        // inverted range forces 0.
        long range = long(s.nMax) - long(s.nMin) + 1;
        s.nPage = UINT(std::clamp<long>(long(si->nPage), 0, std::max<long>(range, 0)));
    }
    if (si->fMask & SIF_POS) s.nPos = si->nPos;
    // Clamped on every call, even when only the range changed: with 0..99, page 10 and pos 95, the
    // position becomes 90.
    s.nPos = std::clamp(s.nPos, s.nMin, MaxPos(s));
    bool needs = RangeNeedsBar(s);
    bool wasVisible = st->Visible;
    // Visibility changes only with a new range or page; SIF_POS alone leaves the bar as it is.
    if (si->fMask & (SIF_RANGE | SIF_PAGE)) {
        if (si->fMask & SIF_DISABLENOSCROLL) {
            st->Visible = true;
            st->Enabled = needs;
        } else {
            st->Visible = needs;
            st->Enabled = true;
        }
    }
    // A bar shown or hidden changes the client area; otherwise only the Qt bar needs updating.
    if (wasVisible != st->Visible)
        Relayout(r);
    else
        SyncQtBar(r, bar);
    return s.nPos;
}

// Only the fields named in fMask are filled. The result is FALSE when fMask names none of
// SIF_ALL's bits.
BOOL GetScrollInfo(HWND h, int bar, SCROLLINFO* si) {
    if (bar == SB_CTL) {
        auto* c = FindControl(h);
        if (!c || !si) return FALSE;
        TMessage m{SBM_GETSCROLLINFO, 0, LPARAM(si), 0};
        c->WindowProc(m);
        return m.Result != 0;
    }
    auto* st = BarOf(h, bar);
    if (!st || !si) return FALSE;
    const SCROLLINFO& s = st->Info;
    if (si->fMask & SIF_RANGE) {
        si->nMin = s.nMin;
        si->nMax = s.nMax;
    }
    if (si->fMask & SIF_PAGE) si->nPage = s.nPage;
    if (si->fMask & SIF_POS) si->nPos = s.nPos;
    // Outside a drag the track position reads as the current position.
    if (si->fMask & SIF_TRACKPOS) si->nTrackPos = st->Tracking ? s.nTrackPos : s.nPos;
    return (si->fMask & SIF_ALL) != 0;
}

// The result is the position before the change, or 0 when there is no bar. SIF_POS alone leaves
// the bar's visibility untouched.
int SetScrollPos(HWND h, int bar, int pos, BOOL redraw) {
    auto* st = BarOf(h, bar);
    int old = st ? st->Info.nPos : 0;
    SCROLLINFO si;
    si.fMask = SIF_POS;
    si.nPos = pos;
    SetScrollInfo(h, bar, &si, redraw);
    return old;
}
// Gives 0 both for a missing bar and for a real position of 0.
int GetScrollPos(HWND h, int bar) {
    SCROLLINFO si;
    si.fMask = SIF_POS;
    return GetScrollInfo(h, bar, &si) ? si.nPos : 0;
}
// The result is TRUE even when the window has no such bar. Without SIF_DISABLENOSCROLL, the new
// range may show or hide the bar.
BOOL SetScrollRange(HWND h, int bar, int lo, int hi, BOOL redraw) {
    SCROLLINFO si;
    si.fMask = SIF_RANGE;
    si.nMin = lo;
    si.nMax = hi;
    SetScrollInfo(h, bar, &si, redraw);
    return TRUE;
}
// Visibility is set directly, whatever the range. The layout is redone only when a bar actually
// changed, and a bar value other than SB_HORZ, SB_VERT and SB_BOTH changes nothing but still
// returns TRUE.
BOOL ShowScrollBar(HWND h, int bar, BOOL show) {
    TWindowRecord* r = FindWindowRecord(h);
    if (!r) return FALSE;
    bool changed = false;
    for (int b : {SB_HORZ, SB_VERT})
        if (bar == b || bar == SB_BOTH) {
            changed |= r->Bars[b].Visible != (show != 0);
            r->Bars[b].Visible = show != 0;
        }
    if (changed) Relayout(r);
    return TRUE;
}
// Only ESB_DISABLE_BOTH disables; any other value, including disabling a single arrow, enables the
// whole bar.
BOOL EnableScrollBar(HWND h, UINT bar, UINT arrows) {
    TWindowRecord* r = FindWindowRecord(h);
    if (!r) return FALSE;
    for (int b : {SB_HORZ, SB_VERT})
        if (int(bar) == b || int(bar) == SB_BOTH) {
            r->Bars[b].Enabled = arrows != ESB_DISABLE_BOTH;
            SyncQtBar(r, b);
        }
    return TRUE;
}
// Ids other than OBJID_HSCROLL and OBJID_VSCROLL map to -1 and give FALSE. Only rgstate[0] and the
// fields below are set. The unavailable state follows the same rule as the Qt bar's enabled state
// in SyncQtBar, and the rectangle is in screen coordinates, empty while the bar is hidden or not
// yet made.
BOOL GetScrollBarInfo(HWND h, LONG id, SCROLLBARINFO* sbi) {
    int bar = id == OBJID_HSCROLL ? SB_HORZ : id == OBJID_VSCROLL ? SB_VERT : -1;
    auto* st = BarOf(h, bar);
    if (!st || !sbi) return FALSE;
    sbi->rgstate[0] = 0;
    if (!st->Visible) sbi->rgstate[0] |= STATE_SYSTEM_INVISIBLE;
    if (!st->Enabled || !RangeNeedsBar(st->Info)) sbi->rgstate[0] |= STATE_SYSTEM_UNAVAILABLE;
    sbi->dxyLineButton = ScrollBarExtent();
    if (st->Bar && st->Visible) {
        QPoint tl = st->Bar->mapToGlobal(QPoint(0, 0));
        sbi->rcScrollBar = Bounds(tl.x(), tl.y(), st->Bar->width(), st->Bar->height());
    } else {
        sbi->rcScrollBar = {};
    }
    return TRUE;
}
