// Theme services: elements drawn with the application's Qt style, or the classic look.

#include "platform/ui/Themes.h"

#include "platform/ui/GraphicsInternal.h"

#include <QApplication>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// Holds the single themes switch, read once from KVT_CLASSIC_THEME on first use. Themes stay on
// unless the variable is set, non-empty and not "0": unset, "" or "0" give true, while "1" gives
// false. A reference is returned so that SetThemesInUse can overwrite the cached value later.
bool& ThemesFlag() {
    static bool on = [] {
        const char* v = std::getenv("KVT_CLASSIC_THEME");
        return !(v && *v && std::string(v) != "0");
    }();
    return on;
}

// Qt's application style exists only under a QApplication, so this gives null when there is no
// instance or only a non-GUI core application. DrawElement and GetElementSize then use the classic
// paths.
QStyle* AppStyle() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) ? QApplication::style() : nullptr;
}

// Element states shared by every StateOf overload and both drawers. sExtra covers the extra cases
// the code maps: a defaulted push button, a checked tool button, a focused edit and a tree item
// selected without focus.
enum { sNormal = 0, sHot = 1, sPressed = 2, sDisabled = 3, sExtra = 4 };

// Gives the position of v within a run of size consecutive parts that starts at first. For
// example, with runs of 4, first+5 gives 1, which is sHot. Callers check v >= first beforehand,
// since a smaller v would give a negative remainder.
int Group(int v, int first, int size) {
    return (v - first) % size;
}

// TRect holds edges while QRect takes a width and height, so a TRect(10,20,30,25) becomes
// QRect(10,20,20,5).
QRect QR(const TRect& r) {
    return QRect(r.Left, r.Top, r.Width(), r.Height());
}

// The classic drawing of an element.
bool DrawClassic(HDC dc, const TThemedElementDetails& d, const TRect& r) {
    // Works on a copy because DrawFrameControl and DrawEdge take a non-const pointer, which leaves
    // the caller's rectangle untouched.
    TRect rc = r;
    const int st = d.State;
    // State is a single value, so at most one of these flags is set. sNormal and sExtra add none.
    UINT push = (st == sPressed ? UINT(DFCS_PUSHED) : 0u) | (st == sDisabled ? UINT(DFCS_INACTIVE) : 0u) |
                (st == sHot ? UINT(DFCS_HOT) : 0u);
    switch (d.Element) {
    case teButton:
        // Every push button part, including the defaulted one, gets the same push frame with only
        // the state flags differing.
        if (d.Part >= tbPushButtonNormal && d.Part <= tbPushButtonDefaulted)
            return DrawFrameControl(dc, &rc, DFC_BUTTON, DFCS_BUTTONPUSH | push);
        // Radio parts run unchecked and then checked, so any part from tbRadioButtonCheckedNormal
        // onwards adds DFCS_CHECKED.
        if (d.Part >= tbRadioButtonUncheckedNormal && d.Part <= tbRadioButtonCheckedDisabled)
            return DrawFrameControl(dc, &rc, DFC_BUTTON,
                                    DFCS_BUTTONRADIO | push |
                                        (d.Part >= tbRadioButtonCheckedNormal ? DFCS_CHECKED : 0u));
        // Check box parts come in three runs: unchecked, checked and mixed. The tests go from the
        // highest run down, so a mixed part gets both DFCS_BUTTON3STATE and DFCS_CHECKED, and it
        // never falls into the checked branch.
        if (d.Part >= tbCheckBoxUncheckedNormal && d.Part <= tbCheckBoxMixedDisabled) {
            UINT s = DFCS_BUTTONCHECK | push;
            if (d.Part >= tbCheckBoxMixedNormal)
                s |= DFCS_BUTTON3STATE | DFCS_CHECKED;
            else if (d.Part >= tbCheckBoxCheckedNormal)
                s |= DFCS_CHECKED;
            return DrawFrameControl(dc, &rc, DFC_BUTTON, s);
        }
        if (d.Part == tbGroupBoxNormal || d.Part == tbGroupBoxDisabled)
            return DrawEdge(dc, &rc, EDGE_ETCHED, BF_RECT);
        // Button parts outside these ranges are not drawn, and DrawElement then reports failure.
        return false;
    case teComboBox:
        return DrawFrameControl(dc, &rc, DFC_SCROLL, DFCS_SCROLLCOMBOBOX | push);
    case teScrollBar:
        // Arrow parts are grouped four per direction in the order up, down, left, right, so the
        // offset divided by 4 picks the direction. An offset of 5 gives index 1, DFCS_SCROLLDOWN,
        // with a state of hot.
        if (d.Part >= tsArrowBtnUpNormal && d.Part <= tsArrowBtnRightDisabled) {
            static const UINT dirs[] = {DFCS_SCROLLUP, DFCS_SCROLLDOWN, DFCS_SCROLLLEFT, DFCS_SCROLLRIGHT};
            return DrawFrameControl(dc, &rc, DFC_SCROLL, dirs[(d.Part - tsArrowBtnUpNormal) / 4] | push);
        }
        if (d.Part >= tsThumbBtnHorzNormal && d.Part <= tsThumbBtnVertDisabled)
            return DrawEdge(dc, &rc, EDGE_RAISED, BF_RECT | BF_MIDDLE);
        // Size box parts and everything after them in the enum draw a size grip.
        if (d.Part >= tsSizeBoxRightAlign) return DrawFrameControl(dc, &rc, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
        // The remaining scroll bar parts, such as tracks, are filled plainly with the scroll bar
        // colour.
        FillRect(dc, rc, GetSysColorBrush(COLOR_SCROLLBAR));
        return true;
    case teSpin: {
        // Only the up run counts as up. Every other spin part draws a down arrow.
        const bool up = d.Part >= tsUpNormal && d.Part <= tsUpDisabled;
        return DrawFrameControl(dc, &rc, DFC_SCROLL, (up ? DFCS_SCROLLUP : DFCS_SCROLLDOWN) | push);
    }
    case teHeader:
        if (d.Part == thHeaderSortArrowSortedUp || d.Part == thHeaderSortArrowSortedDown) {
            // A small filled triangle in the shadow colour.
            const bool upArrow = d.Part == thHeaderSortArrowSortedUp;
            // The arrow height h is half the width rounded up, no more than the height, and at
            // least 2. A 9x5 rectangle gives h = 5 and a base of 2h-1 = 9 pixels, centred to x0 =
            // Left and y0 = Top.
            const int h = std::max(2, std::min(r.Height(), (r.Width() + 1) / 2));
            const int x0 = r.Left + (r.Width() - (2 * h - 1)) / 2, y0 = r.Top + (r.Height() - h) / 2;
            HBRUSH b = GetSysColorBrush(COLOR_3DSHADOW);
            // Each row is one pixel high and one pixel narrower on both sides than the row before,
            // so row k spans from x0+k to x0+2h-1-k.
            for (int k = 0; k < h; ++k) {
                // For an up arrow the rows are laid bottom-up, which puts the widest row at the
                // bottom and the point at the top.
                const int row = upArrow ? h - 1 - k : k;
                FillRect(dc, TRect(x0 + k, y0 + row, x0 + 2 * h - 1 - k, y0 + row + 1), b);
            }
            return true;
        }
        // Every other header part is drawn as a soft, filled section, sunken when pressed and
        // raised otherwise.
        return DrawEdge(dc, &rc, st == sPressed ? BDR_SUNKENOUTER : BDR_RAISEDINNER,
                        BF_RECT | BF_MIDDLE | BF_SOFT);
    case teToolBar:
        // The face is filled first so that the edge lies over it. sExtra (checked) shares the
        // sunken look with pressed, and normal or disabled buttons get no edge.
        FillRect(dc, rc, GetSysColorBrush(COLOR_BTNFACE));
        if (st == sHot) return DrawEdge(dc, &rc, BDR_RAISEDINNER, BF_RECT);
        if (st == sPressed || st == sExtra) return DrawEdge(dc, &rc, BDR_SUNKENOUTER, BF_RECT);
        return true;
    case teToolTip:
        FillRect(dc, rc, GetSysColorBrush(COLOR_INFOBK));
        FrameRect(dc, rc, GetSysColorBrush(COLOR_INFOTEXT));
        return true;
    case teTreeview:
        if (d.Part == ttGlyphClosed || d.Part == ttGlyphOpened || d.Part == ttHotGlyphClosed ||
            d.Part == ttHotGlyphOpened) {
            // A 9x9 box with a minus, and a plus when closed.
            const TRect b = Bounds(r.Left + (r.Width() - 9) / 2, r.Top + (r.Height() - 9) / 2, 9, 9);
            // The 9x9 box is centred in r, and its inner bars are placed by fixed offsets from its
            // edges.
            FillRect(dc, b, GetSysColorBrush(COLOR_WINDOW));
            FrameRect(dc, b, GetSysColorBrush(COLOR_BTNSHADOW));
            HBRUSH t = GetSysColorBrush(COLOR_WINDOWTEXT);
            // The minus is row 4 of the box, columns 2 through 6, which is five pixels through the
            // centre.
            FillRect(dc, TRect(b.Left + 2, b.Top + 4, b.Right - 2, b.Top + 5), t);
            if (d.Part == ttGlyphClosed || d.Part == ttHotGlyphClosed)
                FillRect(dc, TRect(b.Left + 4, b.Top + 2, b.Left + 5, b.Bottom - 2), t);
            return true;
        }
        // Non-glyph tree parts are only a background, highlighted when the state is pressed, which
        // StateOf gives for a selected item.
        FillRect(dc, rc, GetSysColorBrush(st == sPressed ? COLOR_HIGHLIGHT : COLOR_WINDOW));
        return true;
    case teEdit:
        // Border parts follow the text parts in the enum, so the comparison separates the frame
        // from the text background.
        if (d.Part >= teEditBorderNoScrollNormal) return DrawEdge(dc, &rc, EDGE_SUNKEN, BF_RECT);
        FillRect(dc, rc, GetSysColorBrush(st == sDisabled ? COLOR_BTNFACE : COLOR_WINDOW));
        return true;
    case teGrid:
        // Selected cells take the highlight, fixed cells a raised or (when pressed) sunken edge,
        // and any other grid part the window colour.
        switch (d.Part) {
        case tgCellSelected:
        case tgCellRowSelectedLeft:
        case tgCellRowSelectedCenter:
        case tgCellRowSelectedRight:
        case tgGradientCellSelected:
        case tgClassicCellSelected:
            FillRect(dc, rc, GetSysColorBrush(COLOR_HIGHLIGHT));
            return true;
        case tgFixedCellNormal:
        case tgFixedCellHot:
        case tgFixedCellPressed:
        case tgGradientFixedCellNormal:
        case tgGradientFixedCellHot:
        case tgGradientFixedCellPressed:
        case tgClassicFixedCellNormal:
        case tgClassicFixedCellHot:
        case tgClassicFixedCellPressed:
            return DrawEdge(dc, &rc, st == sPressed ? BDR_SUNKENINNER : BDR_RAISEDINNER, BF_RECT | BF_MIDDLE);
        default:
            FillRect(dc, rc, GetSysColorBrush(COLOR_WINDOW));
            return true;
        }
    case teWindow:
        if (d.Part == twSmallCaptionActive || d.Part == twSmallCaptionInactive) {
            FillRect(dc, rc,
                     GetSysColorBrush(d.Part == twSmallCaptionActive ? COLOR_ACTIVECAPTION
                                                                     : COLOR_INACTIVECAPTION));
            return true;
        }
        if (d.Part == twSmallFrameBottomActive || d.Part == twSmallFrameBottomInactive) {
            FillRect(dc, rc, GetSysColorBrush(COLOR_ACTIVEBORDER));
            return true;
        }
        // Window parts that are neither captions nor bottom frames are drawn as a close button
        // with the state flags.
        return DrawFrameControl(dc, &rc, DFC_CAPTION, DFCS_CAPTIONCLOSE | push);
    case teStatus:
        // The gripper is the only status part with its own look. The rest get a thin sunken
        // border.
        if (d.Part == tsGripper) return DrawFrameControl(dc, &rc, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
        return DrawEdge(dc, &rc, BDR_SUNKENOUTER, BF_RECT);
    default:
        return false;
    }
}

// Fills the fields shared by every style option from the element state. The palette is the current
// application palette, so colours follow palette changes. Every state but pressed adds
// State_Raised, so sExtra ends up as Raised plus On, while disabled only lacks State_Enabled.
void InitOption(QStyleOption& o, const TThemedElementDetails& d, const TRect& r) {
    o.rect = QR(r);
    o.palette = QApplication::palette();
    o.state = QStyle::State_None;
    if (d.State != sDisabled) o.state |= QStyle::State_Enabled;
    if (d.State == sHot) o.state |= QStyle::State_MouseOver;
    if (d.State == sPressed)
        o.state |= QStyle::State_Sunken;
    else
        o.state |= QStyle::State_Raised;
    if (d.State == sExtra) o.state |= QStyle::State_On;
}

// Draws with the Qt style and returns false for any part it does not handle, which makes
// DrawElement fall back to DrawClassic for that part.
bool DrawStyled(QStyle* style, QPainter* p, const TThemedElementDetails& d, const TRect& r) {
    switch (d.Element) {
    case teButton: {
        QStyleOptionButton o;
        InitOption(o, d, r);
        // The defaulted part sets the DefaultButton feature, so the style can mark it as the
        // default button.
        if (d.Part >= tbPushButtonNormal && d.Part <= tbPushButtonDefaulted) {
            if (d.Part == tbPushButtonDefaulted) o.features |= QStyleOptionButton::DefaultButton;
            style->drawControl(QStyle::CE_PushButtonBevel, &o, p);
            return true;
        }
        if (d.Part >= tbRadioButtonUncheckedNormal && d.Part <= tbRadioButtonCheckedDisabled) {
            o.state |= d.Part >= tbRadioButtonCheckedNormal ? QStyle::State_On : QStyle::State_Off;
            style->drawPrimitive(QStyle::PE_IndicatorRadioButton, &o, p);
            return true;
        }
        if (d.Part >= tbCheckBoxUncheckedNormal && d.Part <= tbCheckBoxMixedDisabled) {
            o.state |= d.Part >= tbCheckBoxMixedNormal     ? QStyle::State_NoChange
                       : d.Part >= tbCheckBoxCheckedNormal ? QStyle::State_On
                                                           : QStyle::State_Off;
            style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &o, p);
            return true;
        }
        if (d.Part == tbGroupBoxNormal || d.Part == tbGroupBoxDisabled) {
            // Group boxes need a frame option with a line width, so a separate option is filled
            // and o is left unused.
            QStyleOptionFrame f;
            InitOption(f, d, r);
            f.lineWidth = 1;
            style->drawPrimitive(QStyle::PE_FrameGroupBox, &f, p);
            return true;
        }
        return false;
    }
    case teComboBox:
    case teSpin:
    case teScrollBar: {
        QStyleOption o;
        InitOption(o, d, r);
        // Combo boxes and spin-down parts keep the down arrow. Only spin-up and scroll bar arrows
        // change it.
        QStyle::PrimitiveElement arrow = QStyle::PE_IndicatorArrowDown;
        if (d.Element == teScrollBar) {
            // Of the size box parts only tsSizeBoxLeftAlign takes the bottom-left corner, and
            // every other one the bottom-right.
            if (d.Part >= tsSizeBoxRightAlign) {
                QStyleOptionSizeGrip g;
                InitOption(g, d, r);
                g.corner = d.Part == tsSizeBoxLeftAlign ? Qt::BottomLeftCorner : Qt::BottomRightCorner;
                style->drawControl(QStyle::CE_SizeGrip, &g, p);
                return true;
            }
            if (d.Part >= tsThumbBtnHorzNormal && d.Part <= tsThumbBtnVertDisabled) {
                style->drawPrimitive(QStyle::PE_PanelButtonBevel, &o, p);
                return true;
            }
            // The parts after the thumbs, tracks among them, are filled with the palette's window
            // colour, its value divided by 1.05.
            if (d.Part >= tsLowerTrackHorzNormal) {
                p->fillRect(QR(r), o.palette.color(QPalette::Window).darker(105));
                return true;
            }
            // Only arrow parts reach this point, so the same divide-by-four grouping as the
            // classic drawing picks the direction.
            static const QStyle::PrimitiveElement dirs[] = {
                QStyle::PE_IndicatorArrowUp, QStyle::PE_IndicatorArrowDown, QStyle::PE_IndicatorArrowLeft,
                QStyle::PE_IndicatorArrowRight};
            arrow = dirs[(d.Part - tsArrowBtnUpNormal) / 4];
        } else if (d.Element == teSpin && d.Part >= tsUpNormal && d.Part <= tsUpDisabled) {
            arrow = QStyle::PE_IndicatorArrowUp;
        }
        // The arrow is drawn over the bevel in a square of side s, which is half the shorter side
        // but at least 5. A 17x17 rectangle gives s = 8 at an offset of 4, shifted one pixel down
        // and right when pressed.
        style->drawPrimitive(QStyle::PE_PanelButtonBevel, &o, p);
        // The arrow gets its own copy of the option, so the bevel's rectangle is not changed.
        QStyleOption a = o;
        const int s = std::max(5, std::min(r.Width(), r.Height()) / 2);
        a.rect = QRect(r.Left + (r.Width() - s) / 2, r.Top + (r.Height() - s) / 2, s, s);
        if (d.State == sPressed) a.rect.translate(1, 1);
        style->drawPrimitive(arrow, &a, p);
        return true;
    }
    case teHeader: {
        QStyleOptionHeader h;
        InitOption(h, d, r);
        // Sort arrows are drawn alone as the header arrow indicator, without a section behind
        // them.
        if (d.Part == thHeaderSortArrowSortedUp || d.Part == thHeaderSortArrowSortedDown) {
            h.sortIndicator = d.Part == thHeaderSortArrowSortedUp ? QStyleOptionHeader::SortUp
                                                                  : QStyleOptionHeader::SortDown;
            style->drawPrimitive(QStyle::PE_IndicatorHeaderArrow, &h, p);
            return true;
        }
        style->drawControl(QStyle::CE_HeaderSection, &h, p);
        return true;
    }
    case teToolBar: {
        QStyleOption o;
        InitOption(o, d, r);
        // AutoRaise lets the style keep the button flat unless hot, pressed or on.
        o.state |= QStyle::State_AutoRaise;
        // The part is tested as well as the state because StateOf gives ttbButtonCheckedHot sHot,
        // not sExtra, and it must still look checked.
        if (d.State == sExtra || d.Part == ttbButtonChecked || d.Part == ttbButtonCheckedHot)
            o.state |= QStyle::State_On;
        style->drawPrimitive(QStyle::PE_PanelButtonTool, &o, p);
        return true;
    }
    case teToolTip: {
        QStyleOptionFrame f;
        InitOption(f, d, r);
        style->drawPrimitive(QStyle::PE_PanelTipLabel, &f, p);
        return true;
    }
    case teTreeview:
        // Only the expand glyphs are drawn by the style. Other tree parts fall back to the classic
        // fill.
        if (d.Part == ttGlyphClosed || d.Part == ttGlyphOpened || d.Part == ttHotGlyphClosed ||
            d.Part == ttHotGlyphOpened) {
            QStyleOption o;
            InitOption(o, d, r);
            o.state |= QStyle::State_Children | QStyle::State_Item;
            if (d.Part == ttGlyphOpened || d.Part == ttHotGlyphOpened) o.state |= QStyle::State_Open;
            style->drawPrimitive(QStyle::PE_IndicatorBranch, &o, p);
            return true;
        }
        return false;
    case teEdit:
        // Only edit borders are styled, with focus drawn for the focused border. Edit text
        // backgrounds fall back to the classic fill.
        if (d.Part >= teEditBorderNoScrollNormal) {
            QStyleOptionFrame f;
            InitOption(f, d, r);
            f.lineWidth = 1;
            if (d.Part == teEditBorderNoScrollFocused) f.state |= QStyle::State_HasFocus;
            style->drawPrimitive(QStyle::PE_FrameLineEdit, &f, p);
            return true;
        }
        return false;
    case teGrid:
        // Plain and gradient fixed cells are drawn as header sections. Classic fixed cells and all
        // other grid parts fall back to the classic drawing.
        if ((d.Part >= tgFixedCellNormal && d.Part <= tgFixedCellPressed) ||
            (d.Part >= tgGradientFixedCellNormal && d.Part <= tgGradientFixedCellPressed)) {
            QStyleOptionHeader h;
            InitOption(h, d, r);
            style->drawControl(QStyle::CE_HeaderSection, &h, p);
            return true;
        }
        return false;
    case teStatus:
        // The status gripper is always drawn in the bottom-right corner.
        if (d.Part == tsGripper) {
            QStyleOptionSizeGrip g;
            InitOption(g, d, r);
            g.corner = Qt::BottomRightCorner;
            style->drawControl(QStyle::CE_SizeGrip, &g, p);
            return true;
        }
        return false;
    default:
        return false;
    }
}

} // namespace

// Reads the same cached flag that Enabled and DrawElement consult on every call.
bool ThemesInUse() {
    return ThemesFlag();
}
// Takes effect on the next draw or size query, because the flag is read again each time rather
// than cached by callers here.
void SetThemesInUse(bool on) {
    ThemesFlag() = on;
}

// A single function-local instance holds no state, and both accessors return it.
TCustomStyleServices* StyleServices() {
    static TCustomStyleServices s;
    return &s;
}
// Style and theme services are the same object.
TCustomStyleServices* ThemeServices() {
    return StyleServices();
}

bool TCustomStyleServices::Enabled() const {
    return ThemesInUse();
}

// Push parts map by their offset from normal, except the defaulted part, which becomes sExtra.
// Radio and check box parts repeat in runs of four states, so tbCheckBoxUncheckedNormal+5 gives 1,
// which is sHot.
int TCustomStyleServices::StateOf(TThemedButton d) {
    const int v = int(d);
    if (v >= tbPushButtonNormal && v <= tbPushButtonDefaulted)
        return v == tbPushButtonDefaulted ? sExtra : v - tbPushButtonNormal;
    if (v >= tbRadioButtonUncheckedNormal && v <= tbRadioButtonCheckedDisabled)
        return Group(v, tbRadioButtonUncheckedNormal, 4);
    if (v >= tbCheckBoxUncheckedNormal && v <= tbCheckBoxMixedDisabled)
        return Group(v, tbCheckBoxUncheckedNormal, 4);
    // A disabled group box is the only group box part with a non-normal state.
    if (v == tbGroupBoxDisabled) return sDisabled;
    return sNormal;
}
// Parts before the drop-down button run all give sNormal. From there on the offset is the state.
int TCustomStyleServices::StateOf(TThemedComboBox d) {
    return d >= tcDropDownButtonNormal ? d - tcDropDownButtonNormal : 0;
}
int TCustomStyleServices::StateOf(TThemedEdit d) {
    switch (d) {
    case teEditTextHot:
    case teEditBorderNoScrollHot:
        return sHot;
    case teEditTextSelected:
        return sPressed;
    case teEditTextDisabled:
    case teEditBorderNoScrollDisabled:
        return sDisabled;
    case teEditTextFocused:
    case teEditBorderNoScrollFocused:
        return sExtra;
    default:
        return sNormal;
    }
}
// Header items repeat in runs of three, so an item state is normal, hot or pressed, never
// disabled. Parts outside the items give 0.
int TCustomStyleServices::StateOf(TThemedHeader d) {
    return d >= thHeaderItemNormal && d <= thHeaderItemRightPressed ? Group(d, thHeaderItemNormal, 3) : 0;
}
// Arrow and thumb parts together form one stretch of four-state runs starting at the first arrow,
// and any other part gives 0.
int TCustomStyleServices::StateOf(TThemedScrollBar d) {
    return d >= tsArrowBtnUpNormal && d <= tsThumbBtnVertDisabled ? Group(d, tsArrowBtnUpNormal, 4) : 0;
}
// Spin parts from the up run onwards repeat in fours, which covers the down parts that follow as
// well.
int TCustomStyleServices::StateOf(TThemedSpin d) {
    return d >= tsUpNormal ? Group(d, tsUpNormal, 4) : 0;
}
// The first run maps by offset, the checked part becomes sExtra, and the checked-hot part sHot.
// Split buttons and later parts repeat in fours.
int TCustomStyleServices::StateOf(TThemedToolBar d) {
    if (d >= ttbButtonNormal && d <= ttbButtonDisabled) return d - ttbButtonNormal;
    if (d == ttbButtonChecked) return sExtra;
    if (d == ttbButtonCheckedHot) return sHot;
    if (d >= ttbSplitButtonNormal) return Group(d, ttbSplitButtonNormal, 4);
    return 0;
}
// Parts before the close button run give sNormal.
int TCustomStyleServices::StateOf(TThemedToolTip d) {
    return d >= tttCloseNormal ? d - tttCloseNormal : 0;
}
int TCustomStyleServices::StateOf(TThemedTreeview d) {
    switch (d) {
    case ttItemHot:
    case ttHotGlyphClosed:
    case ttHotGlyphOpened:
        return sHot;
    case ttItemSelected:
        return sPressed;
    case ttItemDisabled:
        return sDisabled;
    case ttItemSelectedNotFocus:
        return sExtra;
    default:
        return sNormal;
    }
}
// Button parts from the small close button on repeat in fours. Inactive captions and bottom frames
// are given sDisabled, so DrawClassic adds DFCS_INACTIVE only for the close button case.
int TCustomStyleServices::StateOf(TThemedWindow d) {
    if (d >= twSmallCloseButtonNormal) return Group(d, twSmallCloseButtonNormal, 4);
    return d == twSmallCaptionInactive || d == twSmallFrameBottomInactive ? sDisabled : sNormal;
}
// Hot and pressed fixed cells of all three kinds map to hot and pressed. Selection is not
// expressed as a state and is tested by part in the drawers.
int TCustomStyleServices::StateOf(TThemedGrid d) {
    switch (d) {
    case tgFixedCellHot:
    case tgGradientFixedCellHot:
    case tgClassicFixedCellHot:
        return sHot;
    case tgFixedCellPressed:
    case tgGradientFixedCellPressed:
    case tgClassicFixedCellPressed:
        return sPressed;
    default:
        return sNormal;
    }
}
// Status parts have no state variants.
int TCustomStyleServices::StateOf(TThemedStatus) {
    return sNormal;
}

// Returns false without drawing for a null DC or an empty rectangle. The optional clip and r are
// both intersected into the clip region, so drawing is limited to their overlap, and RestoreDC
// puts the caller's clip back afterwards.
bool TCustomStyleServices::DrawElement(HDC dc, const TThemedElementDetails& details, const TRect& r,
                                       const TRect* clip) {
    if (!dc || r.IsEmpty()) return false;
    const int saved = SaveDC(dc);
    if (clip) IntersectClipRect(dc, clip->Left, clip->Top, clip->Right, clip->Bottom);
    // Styles may paint shadows around an element; the platform keeps to the rectangle.
    IntersectClipRect(dc, r.Left, r.Top, r.Right, r.Bottom);
    bool done = false;
    // The Qt style is tried only when themes are on, a QApplication exists and the DC's Prepare()
    // succeeds.
    QStyle* style = Enabled() ? AppStyle() : nullptr;
    if (style && dc->Prepare()) {
        QPainter* p = dc->Painter;
        // Saving and restoring the painter keeps antialiasing and style-set pens or brushes from
        // reaching later drawing on the same DC.
        p->save();
        p->setRenderHint(QPainter::Antialiasing, true);
        done = DrawStyled(style, p, details, r);
        p->restore();
        // The DC is flagged dirty whenever its painter was used, even if DrawStyled then declined
        // the part.
        dc->Dirty = true;
    }
    // Parts the style declined, or all parts when themes are off, get the classic drawing.
    if (!done) done = DrawClassic(dc, details, r);
    RestoreDC(dc, saved);
    return done;
}

// When no colour is given, the element's text colour is used, for example clGrayText for a
// disabled element. The DC's text colour and background mode are set for the call and restored
// afterwards. The result is true whenever the DC is non-null.
bool TCustomStyleServices::DrawText(HDC dc, const TThemedElementDetails& details, const String& s, TRect& r,
                                    UINT dtFlags, TColor color) {
    if (!dc) return false;
    TColor c = color;
    if (c == clNone || c == clDefault) GetElementColor(details, ecTextColor, c);
    // Passing r by pointer lets any change ::DrawText makes to the rectangle reach the caller.
    const COLORREF oldText = SetTextColor(dc, ColorToRef(c));
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    String text = s;
    ::DrawText(dc, text, -1, &r, dtFlags);
    SetBkMode(dc, oldMode);
    SetTextColor(dc, oldText);
    return true;
}

bool TCustomStyleServices::DrawText(HDC dc, const TThemedElementDetails& details, const String& s, TRect& r,
                                    TTextFormat flags, TColor color) {
    // Converts the format set to DT_ flags and uses the same drawing path.
    return DrawText(dc, details, s, r, TextFormatFlags(flags), color);
}

bool TCustomStyleServices::GetElementSize(HDC dc, const TThemedElementDetails& d, TElementSize which,
                                          TSize& size) {
    // With an empty rectangle, a stretched size for an element that has no fixed size comes out as
    // 0 by 0.
    return GetElementSize(dc, d, TRect(), which, size);
}

bool TCustomStyleServices::GetElementSize(HDC, const TThemedElementDetails& d, const TRect& r,
                                          TElementSize which, TSize& size) {
    QStyle* style = Enabled() ? AppStyle() : nullptr;
    // Each metric comes from the style when themes are in use, and otherwise from the classic
    // value given.
    auto metric = [&](QStyle::PixelMetric m, int classic) { return style ? style->pixelMetric(m) : classic; };
    switch (d.Element) {
    case teButton:
        if (d.Part >= tbCheckBoxUncheckedNormal && d.Part <= tbCheckBoxMixedDisabled) {
            size = TSize(metric(QStyle::PM_IndicatorWidth, ClassicCheckBoxSize),
                         metric(QStyle::PM_IndicatorHeight, ClassicCheckBoxSize));
            return true;
        }
        if (d.Part >= tbRadioButtonUncheckedNormal && d.Part <= tbRadioButtonCheckedDisabled) {
            size = TSize(metric(QStyle::PM_ExclusiveIndicatorWidth, 12),
                         metric(QStyle::PM_ExclusiveIndicatorHeight, 12));
            return true;
        }
        break;
    case teScrollBar:
    case teComboBox:
    case teSpin: {
        // Scroll bars, combo boxes and spin buttons share the scroll bar extent, 17 in the classic
        // look, as a square size.
        const int e = metric(QStyle::PM_ScrollBarExtent, 17);
        if (d.Element == teScrollBar && d.Part >= tsSizeBoxRightAlign) {
            // A styled size grip is never smaller than the scroll bar extent.
            const int g = style ? std::max(e, style->pixelMetric(QStyle::PM_SizeGripSize)) : e;
            size = TSize(g, g);
        } else {
            size = TSize(e, e);
        }
        return true;
    }
    case teHeader:
        if (d.Part == thHeaderSortArrowSortedUp || d.Part == thHeaderSortArrowSortedDown) {
            size = TSize(9, 5);
            return true;
        }
        // Header height is twice the margin plus 13, which is 21 with the classic margin of 4.
        // Width follows r only when stretching.
        size = TSize(which == esStretch ? r.Width() : 0, metric(QStyle::PM_HeaderMargin, 4) * 2 + 13);
        return true;
    case teTreeview:
        size = TSize(9, 9);
        return true;
    case teStatus:
        if (d.Part == tsGripper) {
            const int g = style ? style->pixelMetric(QStyle::PM_SizeGripSize) : 13;
            size = TSize(g, g);
            return true;
        }
        break;
    default:
        break;
    }
    // Unhandled elements report failure but still set size, to r's size when stretching and
    // otherwise to zero.
    size = which == esStretch ? r.Size() : TSize();
    return false;
}

// Maps each colour kind to a system colour and resolves it to RGB. Unknown kinds return false and
// leave color unchanged. Grid parts are compared by enum order: parts from tgFixedCellNormal on
// that are not selected use button colours, and earlier parts use window colours.
bool TCustomStyleServices::GetElementColor(const TThemedElementDetails& d, TElementColor which,
                                           TColor& color) {
    TColor c = clNone;
    // A selected grid part is one of the three selected cells or any part of a selected row from
    // left to right.
    const bool selected =
        d.Element == teGrid &&
        (d.Part == tgCellSelected || d.Part == tgGradientCellSelected || d.Part == tgClassicCellSelected ||
         (d.Part >= tgCellRowSelectedLeft && d.Part <= tgCellRowSelectedRight));
    switch (which) {
    case ecFillColor:
    case ecFillColorHint:
        switch (d.Element) {
        case teToolTip:
            c = clInfoBk;
            break;
        case teEdit:
        case teTreeview:
            c = d.State == sDisabled ? clBtnFace : clWindow;
            break;
        case teGrid:
            c = selected ? clHighlight : (d.Part >= tgFixedCellNormal ? clBtnFace : clWindow);
            break;
        default:
            c = clBtnFace;
            break;
        }
        break;
    case ecTextColor:
    case ecTextColorHint:
    case ecGlyphTextColor:
        // A disabled state gives gray text for every element, ahead of any element-specific
        // choice.
        if (d.State == sDisabled)
            c = clGrayText;
        else
            switch (d.Element) {
            case teToolTip:
                c = clInfoText;
                break;
            case teEdit:
            case teTreeview:
                c = clWindowText;
                break;
            case teGrid:
                c = selected ? clHighlightText : (d.Part >= tgFixedCellNormal ? clBtnText : clWindowText);
                break;
            default:
                c = clBtnText;
                break;
            }
        break;
    case ecBorderColor:
    case ecBorderColorHint:
        // Tool tips are framed in their text colour, matching the classic drawing. Every other
        // element uses the button shadow.
        c = d.Element == teToolTip ? clInfoText : clBtnShadow;
        break;
    case ecEdgeLightColor:
        c = cl3DLight;
        break;
    case ecEdgeHighLightColor:
        c = clBtnHighlight;
        break;
    case ecEdgeShadowColor:
        c = clBtnShadow;
        break;
    case ecEdgeDkShadowColor:
        c = cl3DDkShadow;
        break;
    case ecEdgeFillColor:
        c = clBtnFace;
        break;
    case ecGradientColor1:
    case ecGradientColor2:
        // Both gradient ends give the same colour, so gradients come out flat.
        c = d.Element == teGrid ? clBtnFace : clBtnHighlight;
        break;
    case ecAccentColorHint:
        c = clHighlight;
        break;
    default:
        return false;
    }
    // Colours are resolved here, so callers get RGB values rather than system colour identifiers.
    color = ColorToRGB(c);
    return true;
}

TColor TCustomStyleServices::GetSystemColor(TColor color) {
    // Resolves a system colour identifier to its current RGB value.
    return ::ColorToRGB(color);
}

// Borders use the window frame colour and editing controls the window colour. Disabled editors and
// every other kind use the button face.
TColor TCustomStyleServices::GetStyleColor(TStyleColor c) {
    switch (c) {
    case scBorder:
        return ::ColorToRGB(clWindowFrame);
    case scEdit:
    case scComboBox:
    case scListBox:
    case scListView:
    case scTreeView:
    case scGrid:
        return ::ColorToRGB(clWindow);
    case scEditDisabled:
    case scComboBoxDisabled:
    case scListBoxDisabled:
        return ::ColorToRGB(clBtnFace);
    default:
        return ::ColorToRGB(clBtnFace);
    }
}

// Disabled text is gray, selected text takes the highlight text colour, button-like surfaces the
// button text colour, and anything else the window text colour.
TColor TCustomStyleServices::GetStyleFontColor(TStyleFont f) {
    switch (f) {
    case sfButtonTextDisabled:
    case sfEditBoxTextDisabled:
    case sfHeaderSectionTextDisabled:
    case sfListItemTextDisabled:
    case sfPanelTextDisabled:
    case sfTreeItemTextDisabled:
    case sfWindowTextDisabled:
        return ::ColorToRGB(clGrayText);
    case sfEditBoxTextSelected:
    case sfGridItemSelected:
    case sfListItemTextSelected:
    case sfTreeItemTextSelected:
        return ::ColorToRGB(clHighlightText);
    case sfButtonTextNormal:
    case sfButtonTextHot:
    case sfButtonTextPressed:
    case sfButtonTextFocused:
    case sfHeaderSectionTextNormal:
    case sfHeaderSectionTextHot:
    case sfHeaderSectionTextPressed:
    case sfGridItemFixedNormal:
    case sfGridItemFixedHot:
    case sfGridItemFixedPressed:
        return ::ColorToRGB(clBtnText);
    default:
        return ::ColorToRGB(clWindowText);
    }
}

// ---------------------------------------------------------------------------------------------
// Raw theme data
HTHEME OpenThemeData(const void*, const String& classList) {
    // Takes the first recognised name in a ';'-separated list, ignoring case, surrounding spaces
    // and anything up to the first "::". "X::Button;Edit" gives 1 + teButton. The handle is the
    // element plus one, so 0 means no match.
    for (const QString& name : classList.split(';')) {
        QString n = name.trimmed();
        const int sep = int(n.indexOf(QLatin1String("::")));
        if (sep >= 0) n = n.mid(sep + 2);
        const QString l = n.toLower();
        if (l == "button") return 1 + teButton;
        if (l == "treeview") return 1 + teTreeview;
        if (l == "scrollbar") return 1 + teScrollBar;
        if (l == "header") return 1 + teHeader;
        if (l == "combobox") return 1 + teComboBox;
        if (l == "spin") return 1 + teSpin;
        if (l == "toolbar") return 1 + teToolBar;
        if (l == "tooltip") return 1 + teToolTip;
        if (l == "window") return 1 + teWindow;
        if (l == "edit") return 1 + teEdit;
    }
    return 0;
}

// Handles are plain element numbers with nothing to free, so closing always succeeds.
int CloseThemeData(HTHEME) {
    return 0;
}

namespace {
// Converts a handle and a part and state pair into element details. Only tree view glyphs and
// button parts are understood, and a 0 handle or any other element fails.
bool DetailsOf(HTHEME theme, int part, int state, TThemedElementDetails& d) {
    switch (TThemedElement(theme - 1)) {
    case teTreeview:
        if (part == TVP_GLYPH)
            d = TCustomStyleServices::GetElementDetails(state == GLPS_OPENED ? ttGlyphOpened : ttGlyphClosed);
        else if (part == TVP_HOTGLYPH)
            d = TCustomStyleServices::GetElementDetails(state == HGLPS_OPENED ? ttHotGlyphOpened
                                                                              : ttHotGlyphClosed);
        else
            return false;
        return true;
    case teButton: {
        // States are one-based and are clamped into each run, so 0 acts as 1, and a check box
        // state of 14 is cut to 12, which gives tbCheckBoxUncheckedNormal+11.
        const int s = std::max(1, state);
        if (part == BP_PUSHBUTTON)
            d = TCustomStyleServices::GetElementDetails(
                TThemedButton(tbPushButtonNormal + std::min(s, 5) - 1));
        else if (part == BP_RADIOBUTTON)
            d = TCustomStyleServices::GetElementDetails(
                TThemedButton(tbRadioButtonUncheckedNormal + std::min(s, 8) - 1));
        else if (part == BP_CHECKBOX)
            d = TCustomStyleServices::GetElementDetails(
                TThemedButton(tbCheckBoxUncheckedNormal + std::min(s, 12) - 1));
        else if (part == BP_GROUPBOX)
            d = TCustomStyleServices::GetElementDetails(tbGroupBoxNormal);
        else
            return false;
        return true;
    }
    default:
        return false;
    }
}
} // namespace

int DrawThemeBackground(HTHEME theme, HDC dc, int part, int state, const TRect* r, const TRect* clip) {
    TThemedElementDetails d;
    // A missing rectangle or an unsupported part fails before drawing.
    if (!r || !DetailsOf(theme, part, state, d)) return int(0x80004005u); // E_FAIL
    // Returns 0 on success and the failure code when nothing was drawn.
    return StyleServices()->DrawElement(dc, d, *r, clip) ? 0 : int(0x80004005u);
}

// ---------------------------------------------------------------------------------------------
// Style hooks: each live hook is listed, so that a freed control leaves none naming it.

namespace {
// Holds every live hook, so that a destroyed control can be cleared from each hook that refers to
// it.
std::vector<TStyleHook*>& LiveStyleHooks() {
    static std::vector<TStyleHook*> hooks;
    return hooks;
}
} // namespace

// Each hook registers itself on construction and is removed again by its destructor.
TStyleHook::TStyleHook() {
    LiveStyleHooks().push_back(this);
}
TStyleHook::TStyleHook(TWinControl* AControl) : FControl(AControl) {
    LiveStyleHooks().push_back(this);
}
TStyleHook::~TStyleHook() {
    auto& hooks = LiveStyleHooks();
    // Removes every entry for this hook, so ControlDestroyed never visits a freed hook.
    hooks.erase(std::remove(hooks.begin(), hooks.end(), this), hooks.end());
}
// Clears the control pointer in each hook that names the destroyed control. The hooks themselves
// stay alive and registered.
void TStyleHook::ControlDestroyed(TWinControl* AControl) noexcept {
    for (TStyleHook* h : LiveStyleHooks())
        if (h->FControl == AControl) h->FControl = nullptr;
}
