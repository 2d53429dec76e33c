/*
 * Declares the theme and style service layer that draws controls, either with the application's Qt
 * style or on the classic path. Each element kind has an enum of parts. GetElementDetails turns
 * any part into a TThemedElementDetails, which holds a category, the part's ordinal and a state,
 * and DrawElement, DrawText, GetElementSize and GetElementColor all take that value. TStyleManager
 * keeps one process-wide list of control-class and hook-class pairs, but reports that no custom
 * style is ever active. The raw handle API at the end works with the platform's numeric part and
 * state ids instead of the enums.
 */
#pragma once
// Theme (style) services. With themes in use, elements are drawn with the Qt style of the
// application; the classic path (DrawEdge/DrawFrameControl) is used when themes are off.
// Themes are on by default; KVT_CLASSIC_THEME=1 in the environment or SetThemesInUse(false)
// selects the classic path.

#include "platform/ui/Graphics.h"

#include <utility>
#include <vector>

// Enabled() and ThemesEnabled() on the service object report this same switch, so code may test
// either.
bool ThemesInUse();
void SetThemesInUse(bool on);

// Top-level categories stored in TThemedElementDetails::Element; each GetElementDetails overload
// picks one of these from its parameter's enum type, for example TThemedStatus maps to teStatus.
enum TThemedElement {
    teButton,
    teComboBox,
    teEdit,
    teHeader,
    teListView,
    teMenu,
    teScrollBar,
    teSpin,
    teStatus,
    teTab,
    teToolBar,
    teToolTip,
    teTreeview,
    teWindow,
    teGrid
};

// Every part enum starts with a DontCare value at 0 and a Root value at 1, so a concrete part has
// an ordinal of at least 2; for example tbPushButtonHot is 3.
enum TThemedButton {
    tbButtonDontCare,
    tbButtonRoot,
    tbPushButtonNormal,
    tbPushButtonHot,
    tbPushButtonPressed,
    tbPushButtonDisabled,
    tbPushButtonDefaulted,
    tbRadioButtonUncheckedNormal,
    tbRadioButtonUncheckedHot,
    tbRadioButtonUncheckedPressed,
    tbRadioButtonUncheckedDisabled,
    tbRadioButtonCheckedNormal,
    tbRadioButtonCheckedHot,
    tbRadioButtonCheckedPressed,
    tbRadioButtonCheckedDisabled,
    tbCheckBoxUncheckedNormal,
    tbCheckBoxUncheckedHot,
    tbCheckBoxUncheckedPressed,
    tbCheckBoxUncheckedDisabled,
    tbCheckBoxCheckedNormal,
    tbCheckBoxCheckedHot,
    tbCheckBoxCheckedPressed,
    tbCheckBoxCheckedDisabled,
    tbCheckBoxMixedNormal,
    tbCheckBoxMixedHot,
    tbCheckBoxMixedPressed,
    tbCheckBoxMixedDisabled,
    tbGroupBoxNormal,
    tbGroupBoxDisabled,
    tbUserButton
};
enum TThemedComboBox {
    tcComboBoxDontCare,
    tcComboBoxRoot,
    tcDropDownButtonNormal,
    tcDropDownButtonHot,
    tcDropDownButtonPressed,
    tcDropDownButtonDisabled
};
enum TThemedEdit {
    teEditDontCare,
    teEditRoot,
    teEditTextNormal,
    teEditTextHot,
    teEditTextSelected,
    teEditTextDisabled,
    teEditTextFocused,
    teEditTextReadOnly,
    teEditTextAssist,
    teEditCaret,
    teEditBorderNoScrollNormal,
    teEditBorderNoScrollHot,
    teEditBorderNoScrollFocused,
    teEditBorderNoScrollDisabled
};
enum TThemedHeader {
    thHeaderDontCare,
    thHeaderRoot,
    thHeaderItemNormal,
    thHeaderItemHot,
    thHeaderItemPressed,
    thHeaderItemLeftNormal,
    thHeaderItemLeftHot,
    thHeaderItemLeftPressed,
    thHeaderItemRightNormal,
    thHeaderItemRightHot,
    thHeaderItemRightPressed,
    thHeaderSortArrowSortedUp,
    thHeaderSortArrowSortedDown
};
enum TThemedScrollBar {
    tsScrollBarDontCare,
    tsScrollBarRoot,
    tsArrowBtnUpNormal,
    tsArrowBtnUpHot,
    tsArrowBtnUpPressed,
    tsArrowBtnUpDisabled,
    tsArrowBtnDownNormal,
    tsArrowBtnDownHot,
    tsArrowBtnDownPressed,
    tsArrowBtnDownDisabled,
    tsArrowBtnLeftNormal,
    tsArrowBtnLeftHot,
    tsArrowBtnLeftPressed,
    tsArrowBtnLeftDisabled,
    tsArrowBtnRightNormal,
    tsArrowBtnRightHot,
    tsArrowBtnRightPressed,
    tsArrowBtnRightDisabled,
    tsThumbBtnHorzNormal,
    tsThumbBtnHorzHot,
    tsThumbBtnHorzPressed,
    tsThumbBtnHorzDisabled,
    tsThumbBtnVertNormal,
    tsThumbBtnVertHot,
    tsThumbBtnVertPressed,
    tsThumbBtnVertDisabled,
    tsLowerTrackHorzNormal,
    tsUpperTrackHorzNormal,
    tsLowerTrackVertNormal,
    tsUpperTrackVertNormal,
    tsSizeBoxRightAlign,
    tsSizeBoxLeftAlign,
    tsSizeBoxTopRightAlign,
    tsSizeBoxBottomLeftAlign
};
enum TThemedSpin {
    tsSpinDontCare,
    tsSpinRoot,
    tsUpNormal,
    tsUpHot,
    tsUpPressed,
    tsUpDisabled,
    tsDownNormal,
    tsDownHot,
    tsDownPressed,
    tsDownDisabled
};
enum TThemedToolBar {
    ttbToolBarDontCare,
    ttbToolBarRoot,
    ttbButtonNormal,
    ttbButtonHot,
    ttbButtonPressed,
    ttbButtonDisabled,
    ttbButtonChecked,
    ttbButtonCheckedHot,
    ttbSplitButtonNormal,
    ttbSplitButtonHot,
    ttbSplitButtonPressed,
    ttbSplitButtonDisabled,
    ttbSplitButtonDropDownNormal,
    ttbSplitButtonDropDownHot,
    ttbSplitButtonDropDownPressed,
    ttbSplitButtonDropDownDisabled
};
enum TThemedToolTip {
    tttToolTipDontCare,
    tttToolTipRoot,
    tttStandardNormal,
    tttStandardLink,
    tttCloseNormal,
    tttCloseHot,
    tttClosePressed
};
enum TThemedTreeview {
    ttTreeviewDontCare,
    ttTreeviewRoot,
    ttItemNormal,
    ttItemHot,
    ttItemSelected,
    ttItemDisabled,
    ttItemSelectedNotFocus,
    ttGlyphClosed,
    ttGlyphOpened,
    ttBranch,
    ttHotGlyphClosed,
    ttHotGlyphOpened
};
enum TThemedWindow {
    twWindowDontCare,
    twWindowRoot,
    twSmallCaptionActive,
    twSmallCaptionInactive,
    twSmallFrameBottomActive,
    twSmallFrameBottomInactive,
    twSmallCloseButtonNormal,
    twSmallCloseButtonHot,
    twSmallCloseButtonPushed,
    twSmallCloseButtonDisabled
};
enum TThemedGrid {
    tgGridDontCare,
    tgGridRoot,
    tgCellNormal,
    tgCellSelected,
    tgCellRowSelectedLeft,
    tgCellRowSelectedCenter,
    tgCellRowSelectedRight,
    tgFixedCellNormal,
    tgFixedCellHot,
    tgFixedCellPressed,
    tgGradientCellNormal,
    tgGradientCellSelected,
    tgGradientFixedCellNormal,
    tgGradientFixedCellHot,
    tgGradientFixedCellPressed,
    tgClassicCellNormal,
    tgClassicCellSelected,
    tgClassicFixedCellNormal,
    tgClassicFixedCellHot,
    tgClassicFixedCellPressed
};
enum TThemedStatus { tsStatusDontCare, tsStatusRoot, tsPane, tsGripperPane, tsGripper };

// Self-contained description of one thing to draw or measure, built by GetElementDetails and
// passed by const reference to the drawing and metric calls.
struct TThemedElementDetails {
    TThemedElement Element = teButton;
    int Part = 0;  // ordinal of the element value (its enumeration value)
    int State = 0; // 0 normal, 1 hot, 2 pressed, 3 disabled (where it applies)
    // The defaulted comparison checks Element, Part and State together, which matters because Part
    // values overlap across kinds: 2 is both tbPushButtonNormal and tcDropDownButtonNormal, and
    // only Element tells them apart.
    friend bool operator==(const TThemedElementDetails&, const TThemedElementDetails&) = default;
};

// The sizing choice for GetElementSize; it has the same three entries in the same order as
// THEMESIZE below.
enum TElementSize { esMinimum, esActual, esStretch };
// Selects which colour GetElementColor writes into its out-parameter.
enum TElementColor {
    ecBorderColor,
    ecFillColor,
    ecTextColor,
    ecEdgeLightColor,
    ecEdgeHighLightColor,
    ecEdgeShadowColor,
    ecEdgeDkShadowColor,
    ecEdgeFillColor,
    ecTransparentColor,
    ecGradientColor1,
    ecGradientColor2,
    ecGradientColor3,
    ecGradientColor4,
    ecGradientColor5,
    ecShadowColor,
    ecGlowColor,
    ecTextBorderColor,
    ecTextShadowColor,
    ecGlyphTextColor,
    ecFillColorHint,
    ecBorderColorHint,
    ecAccentColorHint,
    ecTextColorHint
};
// Keys for GetStyleColor; they name style surfaces rather than system colour constants.
enum TStyleColor {
    scBorder,
    scButtonDisabled,
    scButtonFocused,
    scButtonHot,
    scButtonNormal,
    scButtonPressed,
    scCategoryButtons,
    scCategoryButtonsGradientBase,
    scCategoryButtonsGradientEnd,
    scCategoryPanelGroup,
    scComboBox,
    scComboBoxDisabled,
    scEdit,
    scEditDisabled,
    scGrid,
    scGenericBackground,
    scGenericGradientBase,
    scGenericGradientEnd,
    scHintGradientBase,
    scHintGradientEnd,
    scListBox,
    scListBoxDisabled,
    scListView,
    scPanel,
    scPanelDisabled,
    scSplitter,
    scToolBarGradientBase,
    scToolBarGradientEnd,
    scTreeView,
    scWindow
};
// Keys for GetStyleFontColor, one per text role and state of a control kind.
enum TStyleFont {
    sfButtonTextDisabled,
    sfButtonTextFocused,
    sfButtonTextHot,
    sfButtonTextNormal,
    sfButtonTextPressed,
    sfCaptionTextInactive,
    sfCaptionTextNormal,
    sfEditBoxTextDisabled,
    sfEditBoxTextFocused,
    sfEditBoxTextHot,
    sfEditBoxTextNormal,
    sfEditBoxTextSelected,
    sfGridItemFixedHot,
    sfGridItemFixedNormal,
    sfGridItemFixedPressed,
    sfGridItemNormal,
    sfGridItemSelected,
    sfHeaderSectionTextDisabled,
    sfHeaderSectionTextHot,
    sfHeaderSectionTextNormal,
    sfHeaderSectionTextPressed,
    sfListItemTextDisabled,
    sfListItemTextFocused,
    sfListItemTextHot,
    sfListItemTextNormal,
    sfListItemTextSelected,
    sfPanelTextDisabled,
    sfPanelTextNormal,
    sfTreeItemTextDisabled,
    sfTreeItemTextFocused,
    sfTreeItemTextHot,
    sfTreeItemTextNormal,
    sfTreeItemTextSelected,
    sfWindowTextDisabled,
    sfWindowTextNormal
};

// One service object answers every theming query; capability queries are constant, while Enabled
// follows the global ThemesInUse switch.
class TCustomStyleServices : public TObject {
    KVT_CLASS(TCustomStyleServices, TObject)
public:
    // Themed drawing is in use (ThemesInUse()).
    bool Enabled() const;
    // Available and ThemesAvailable are fixed at true even when themes are switched off, so a
    // caller choosing between the themed and classic paths must test Enabled or ThemesEnabled
    // instead.
    bool Available() const { return true; }
    bool ThemesEnabled() const { return Enabled(); }
    bool ThemesAvailable() const { return true; }
    // The platform's own look, not a custom application style.
    bool IsSystemStyle() const { return true; }
    // Fixed name, returned whether or not themes are in use, consistent with IsSystemStyle always
    // being true.
    String Name() const { return QStringLiteral("Windows"); }

    // These overloads are static and read no object state. The parameter's type chooses Element,
    // int(d) becomes Part, and the private StateOf overload for the same type supplies State. For
    // example, tbPushButtonPressed yields Element teButton and Part 4.
    static TThemedElementDetails GetElementDetails(TThemedButton d) { return {teButton, int(d), StateOf(d)}; }
    static TThemedElementDetails GetElementDetails(TThemedComboBox d) {
        return {teComboBox, int(d), StateOf(d)};
    }
    static TThemedElementDetails GetElementDetails(TThemedEdit d) { return {teEdit, int(d), StateOf(d)}; }
    static TThemedElementDetails GetElementDetails(TThemedHeader d) { return {teHeader, int(d), StateOf(d)}; }
    static TThemedElementDetails GetElementDetails(TThemedScrollBar d) {
        return {teScrollBar, int(d), StateOf(d)};
    }
    static TThemedElementDetails GetElementDetails(TThemedSpin d) { return {teSpin, int(d), StateOf(d)}; }
    static TThemedElementDetails GetElementDetails(TThemedToolBar d) {
        return {teToolBar, int(d), StateOf(d)};
    }
    static TThemedElementDetails GetElementDetails(TThemedToolTip d) {
        return {teToolTip, int(d), StateOf(d)};
    }
    static TThemedElementDetails GetElementDetails(TThemedTreeview d) {
        return {teTreeview, int(d), StateOf(d)};
    }
    static TThemedElementDetails GetElementDetails(TThemedWindow d) { return {teWindow, int(d), StateOf(d)}; }
    static TThemedElementDetails GetElementDetails(TThemedGrid d) { return {teGrid, int(d), StateOf(d)}; }
    static TThemedElementDetails GetElementDetails(TThemedStatus d) { return {teStatus, int(d), StateOf(d)}; }

    // Draws the element into r, clipped to clip when given.
    bool DrawElement(HDC dc, const TThemedElementDetails& details, const TRect& r,
                     const TRect* clip = nullptr);
    // Convenience overload that always clips, by passing the address of clip to the pointer form;
    // the pointer form's default of nullptr means no clip.
    bool DrawElement(HDC dc, const TThemedElementDetails& details, const TRect& r, const TRect& clip) {
        return DrawElement(dc, details, r, &clip);
    }
    // There are two flag forms, a TTextFormat set or a plain UINT of DT-style flags. The rectangle
    // is taken by non-const reference, so the call may change r.
    bool DrawText(HDC dc, const TThemedElementDetails& details, const String& s, TRect& r, TTextFormat flags,
                  TColor color = clNone);
    bool DrawText(HDC dc, const TThemedElementDetails& details, const String& s, TRect& r, UINT dtFlags,
                  TColor color = clNone);
    // Writes the result into size and returns a success flag. The second overload also passes a
    // bounding rectangle r that the measurement can depend on.
    bool GetElementSize(HDC dc, const TThemedElementDetails& details, TElementSize which, TSize& size);
    bool GetElementSize(HDC dc, const TThemedElementDetails& details, const TRect& r, TElementSize which,
                        TSize& size);
    // Success is returned as bool; the colour arrives through the color reference.
    bool GetElementColor(const TThemedElementDetails& details, TElementColor which, TColor& color);
    // Does nothing; both arguments are discarded, so callers may call it unconditionally.
    void PaintBorder(TObject* control, bool eraseLRCorner) { (void)control, (void)eraseLRCorner; }
    // System colours as the style shows them (RGB values).
    TColor GetSystemColor(TColor color);
    TColor GetStyleColor(TStyleColor c);
    TColor GetStyleFontColor(TStyleFont f);
    // Resolves system colours through the style.
    TColor ColorToRGB(TColor color) { return GetSystemColor(color); }

private:
    // One StateOf per part enum, each used only by the GetElementDetails overload of the same type
    // to fill State.
    static int StateOf(TThemedButton d);
    static int StateOf(TThemedComboBox d);
    static int StateOf(TThemedEdit d);
    static int StateOf(TThemedHeader d);
    static int StateOf(TThemedScrollBar d);
    static int StateOf(TThemedSpin d);
    static int StateOf(TThemedToolBar d);
    static int StateOf(TThemedToolTip d);
    static int StateOf(TThemedTreeview d);
    static int StateOf(TThemedWindow d);
    static int StateOf(TThemedGrid d);
    static int StateOf(TThemedStatus d);
};
using TThemeServices = TCustomStyleServices;

// Return the style service object; TThemeServices is an alias of the same class, so either result
// is used the same way.
TCustomStyleServices* StyleServices();
TCustomStyleServices* ThemeServices();

// The application style manager: only the system style exists here. Hooks are registered per
// control class as on the platform; with no custom style active none is ever put in place, so a
// hook's handlers run only when called directly.
class TWinControl;
struct TMessage;
// Base for per-control style hooks. It records the control it serves in FControl and lets
// subclasses take part in that control's message handling through WndProc.
class TStyleHook : public TObject {
    KVT_CLASS(TStyleHook, TObject)
public:
    TStyleHook();
    explicit TStyleHook(TWinControl* AControl);
    ~TStyleHook() override;
    // Copying is deleted, so each hook object stands alone and FControl is never shared through a
    // copy.
    TStyleHook(const TStyleHook&) = delete;
    TStyleHook& operator=(const TStyleHook&) = delete;
    // The control the hook serves; nullptr once that control is freed.
    TWinControl* Control() const { return FControl; }
    // Called as a windowed control goes: every hook serving it lets go of it.
    static void ControlDestroyed(TWinControl* AControl) noexcept;
    // The hook's share of the control's messages; the default leaves them to the control.
    virtual void WndProc(TMessage& Message) { (void)Message; }

protected:
    // Protected so subclasses can reach the control directly; they must allow for nullptr, both
    // after ControlDestroyed and for hooks built with the default constructor.
    TWinControl* FControl = nullptr;
};
// Adds the PaintScroll hook point, empty by default, for hooks of scrolling controls.
class TScrollingStyleHook : public TStyleHook {
    KVT_CLASS(TScrollingStyleHook, TStyleHook)
public:
    using TStyleHook::TStyleHook;
    // Repaints the styled scroll bars over the control's own.
    virtual void PaintScroll() {}
};
class TScrollBoxStyleHook : public TScrollingStyleHook {
    KVT_CLASS(TScrollBoxStyleHook, TScrollingStyleHook)
public:
    using TScrollingStyleHook::TScrollingStyleHook;
};
// All members are static, so the registry is global to the process; IsCustomStyleActive and
// Enabled are constant false, so registrations are recorded but never installed.
class TStyleManager {
public:
    static bool IsCustomStyleActive() { return false; }
    static bool Enabled() { return false; }
    // Ignores duplicates: a pair that is already registered is not added again, so the list holds
    // each pair at most once, in first-registration order; the check is a linear scan.
    static void RegisterStyleHook(TClass controlClass, TClass hookClass) {
        if (!IsStyleHookRegistered(controlClass, hookClass)) Hooks().push_back({controlClass, hookClass});
    }
    // Removes the matching pair and returns at once, so the erased iterator is never advanced;
    // given the no-duplicate rule there is at most one match, and an unknown pair leaves the list
    // unchanged.
    static void UnRegisterStyleHook(TClass controlClass, TClass hookClass) {
        auto& h = Hooks();
        for (auto it = h.begin(); it != h.end(); ++it)
            if (it->first == controlClass && it->second == hookClass) {
                h.erase(it);
                return;
            }
    }
    // Matches only the exact pair of TClass values compared with ==; the same control class
    // registered with a different hook class does not count, and no class inheritance is
    // considered.
    static bool IsStyleHookRegistered(TClass controlClass, TClass hookClass) {
        for (const auto& p : Hooks())
            if (p.first == controlClass && p.second == hookClass) return true;
        return false;
    }

private:
    // A function-local static, created on first use, so registration from other files' static
    // initialisers does not depend on initialisation order; it lives until program exit.
    static std::vector<std::pair<TClass, TClass>>& Hooks() {
        static std::vector<std::pair<TClass, TClass>> hooks;
        return hooks;
    }
};
// Free-function form of TStyleManager::IsCustomStyleActive, so it is constant false here.
inline bool IsCustomStyleActive() {
    return TStyleManager::IsCustomStyleActive();
}

// Raw theme data by class list ("Button", "Treeview", "Explorer::Treeview", "ScrollBar",
// "Header", "ComboBox", "Spin", "ToolBar", "Tooltip", "Window", "Edit").
using HTHEME = intptr_t;
// Returns a handle for the given class list; each handle is to be given back with CloseThemeData.
HTHEME OpenThemeData(const void* window, const String& classList);
int CloseThemeData(HTHEME theme);
// Part and state ids of the platform's theme classes that the library uses.
enum : int { TVP_TREEITEM = 1, TVP_GLYPH = 2, TVP_BRANCH = 3, TVP_HOTGLYPH = 4 };
// Glyph state ids for TVP_GLYPH and TVP_HOTGLYPH; the closed and opened values are the same for
// both parts.
enum : int { GLPS_CLOSED = 1, GLPS_OPENED = 2, HGLPS_CLOSED = 1, HGLPS_OPENED = 2 };
// Button part ids that go with the PBS_ and CBS_ state ids below when calling DrawThemeBackground.
enum : int { BP_PUSHBUTTON = 1, BP_RADIOBUTTON = 2, BP_CHECKBOX = 3, BP_GROUPBOX = 4 };
enum : int { PBS_NORMAL = 1, PBS_HOT = 2, PBS_PRESSED = 3, PBS_DISABLED = 4, PBS_DEFAULTED = 5 };
// Only the normal state of each check group (unchecked, checked, mixed) is named here.
enum : int { CBS_UNCHECKEDNORMAL = 1, CBS_CHECKEDNORMAL = 5, CBS_MIXEDNORMAL = 9 };
// Size kinds for the raw API, valued 0, 1 and 2 in declaration order, the same order as
// TElementSize.
enum THEMESIZE { TS_MIN, TS_TRUE, TS_DRAW };
// S_OK (0) on success.
int DrawThemeBackground(HTHEME theme, HDC dc, int part, int state, const TRect* r, const TRect* clip);
