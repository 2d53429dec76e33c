// Theme services: element details, the classic and the styled drawing, raw theme data.

#include "platform/ui/Themes.h"

#include "ui/GraphicsTestUtil.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// Guard that turns themes off for its lifetime. The member initializer runs before the constructor
// body, so Was holds the setting from before the switch, and the destructor puts it back even when
// an assertion ends the test early.
struct ThemesOff {
    bool Was = ThemesInUse();
    ThemesOff() { SetThemesInUse(false); }
    ~ThemesOff() { SetThemesInUse(Was); }
};

// Toggling the switch must flip StyleServices()->Enabled(). The previous setting is restored
// before the table, so the details checks run under whatever state the process had.
TEST(Themes, SwitchAndElementDetails) {
    const bool was = ThemesInUse();
    SetThemesInUse(true);
    EXPECT_TRUE(StyleServices()->Enabled());
    SetThemesInUse(false);
    EXPECT_FALSE(StyleServices()->Enabled());
    EXPECT_FALSE(IsCustomStyleActive());
    SetThemesInUse(was);
    EXPECT_EQ(ThemeServices(), StyleServices());

    struct Case {
        TThemedElementDetails D;
        TThemedElement Element;
        int State;
    };
    // Each row pairs the details GetElementDetails builds for a named state with the element and
    // state index they must carry.
    const Case cases[] = {
        {TCustomStyleServices::GetElementDetails(tbPushButtonPressed), teButton, 2},
        {TCustomStyleServices::GetElementDetails(tbCheckBoxCheckedHot), teButton, 1},
        {TCustomStyleServices::GetElementDetails(tbCheckBoxMixedDisabled), teButton, 3},
        {TCustomStyleServices::GetElementDetails(tcDropDownButtonNormal), teComboBox, 0},
        {TCustomStyleServices::GetElementDetails(tsArrowBtnLeftHot), teScrollBar, 1},
        {TCustomStyleServices::GetElementDetails(thHeaderItemPressed), teHeader, 2},
        {TCustomStyleServices::GetElementDetails(ttHotGlyphOpened), teTreeview, 1},
        {TCustomStyleServices::GetElementDetails(tttClosePressed), teToolTip, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.D.Element, c.Element);
        // Part goes into the failure message because several rows share an element and only the
        // part tells them apart.
        EXPECT_EQ(c.D.State, c.State) << c.D.Part;
    }
}

// With themes off the elements are drawn the classic way: a sunken check box with its mark, and a
// pressed scroll arrow whose glyph moves down and right by a pixel.
TEST(Themes, ClassicPathDrawsTheFrameControls) {
    // Themes stay off for the whole test and are restored when off leaves scope.
    ThemesOff off;
    // System colour constants are resolved to plain RGB so they compare with the pixels read from
    // the board.
    auto rgb = [](TColor c) { return TColor(ColorToRGB(c)); };
    TestBoard a(13, 13);
    EXPECT_TRUE(StyleServices()->DrawElement(
        a.DC(), TCustomStyleServices::GetElementDetails(tbCheckBoxCheckedNormal), TRect(0, 0, 13, 13)));
    // The two outer rings make the sunken frame: shadow top-left and highlight bottom-right
    // outside, dark shadow and light inside. The interior from (2,2) is window colour.
    EXPECT_EQ(a.At(0, 0), rgb(clBtnShadow));
    EXPECT_EQ(a.At(1, 1), rgb(cl3DDkShadow));
    EXPECT_EQ(a.At(12, 12), rgb(clBtnHighlight));
    EXPECT_EQ(a.At(11, 11), rgb(cl3DLight));
    EXPECT_EQ(a.At(2, 2), rgb(clWindow));
    EXPECT_GE(a.Count(clWindowText), 7) << "the check mark";

    TestBoard up(17, 17), pressed(17, 17);
    StyleServices()->DrawElement(up.DC(), TCustomStyleServices::GetElementDetails(tsArrowBtnUpNormal),
                                 TRect(0, 0, 17, 17));
    StyleServices()->DrawElement(pressed.DC(), TCustomStyleServices::GetElementDetails(tsArrowBtnUpPressed),
                                 TRect(0, 0, 17, 17));
    // This lambda returns the bounding box of button-text pixels in the inner 2..14 square. It
    // starts inverted (17,17,0,0) so any hit shrinks Left/Top and grows Right/Bottom. With no hit
    // the box stays inverted, and the next ASSERT catches that.
    auto glyph = [](TestBoard& b) {
        TRect r(17, 17, 0, 0);
        for (int y = 2; y < 15; ++y)
            for (int x = 2; x < 15; ++x)
                if (b.At(x, y) == TColor(ColorToRGB(clBtnText))) {
                    r.Left = std::min(r.Left, x), r.Top = std::min(r.Top, y);
                    r.Right = std::max(r.Right, x + 1), r.Bottom = std::max(r.Bottom, y + 1);
                }
        return r;
    };
    const TRect g = glyph(up), gp = glyph(pressed);
    ASSERT_LT(g.Left, g.Right);
    // The pressed glyph must sit exactly one pixel right and down. For example, g = (5,6,12,10)
    // requires gp = (6,7,13,11).
    EXPECT_EQ(gp, TRect(g.Left + 1, g.Top + 1, g.Right + 1, g.Bottom + 1));
    // In the raised arrow, the bottom-right corner is dark shadow. In the pressed arrow, both
    // corners are plain shadow.
    EXPECT_EQ(up.At(16, 16), rgb(cl3DDkShadow)) << "raised";
    EXPECT_EQ(pressed.At(0, 0), rgb(clBtnShadow)) << "flat";
    EXPECT_EQ(pressed.At(16, 16), rgb(clBtnShadow));

    TSize size;
    // In the classic path a check box reports an actual size of 13×13, the size drawn above.
    EXPECT_TRUE(StyleServices()->GetElementSize(
        a.DC(), TCustomStyleServices::GetElementDetails(tbCheckBoxUncheckedNormal), esActual, size));
    EXPECT_EQ(size, TSize(13, 13));
}

// Each element is drawn into r = (10,10,30,30) on a 40×40 board. Its ink must be non-empty and
// stay inside r.
TEST(Themes, StyledElementsStayInsideTheirRectangleAndClip) {
    const bool was = ThemesInUse();
    SetThemesInUse(true);
    const TThemedElementDetails elements[] = {
        TCustomStyleServices::GetElementDetails(tbPushButtonNormal),
        TCustomStyleServices::GetElementDetails(tbCheckBoxCheckedNormal),
        TCustomStyleServices::GetElementDetails(tbRadioButtonCheckedNormal),
        TCustomStyleServices::GetElementDetails(tcDropDownButtonHot),
        TCustomStyleServices::GetElementDetails(tsArrowBtnDownNormal),
        TCustomStyleServices::GetElementDetails(tsThumbBtnVertNormal),
        TCustomStyleServices::GetElementDetails(thHeaderItemNormal),
        TCustomStyleServices::GetElementDetails(thHeaderSortArrowSortedUp),
        TCustomStyleServices::GetElementDetails(ttGlyphClosed),
        TCustomStyleServices::GetElementDetails(ttGlyphOpened),
        TCustomStyleServices::GetElementDetails(tttStandardNormal),
        TCustomStyleServices::GetElementDetails(teEditBorderNoScrollNormal),
        TCustomStyleServices::GetElementDetails(ttbButtonHot),
        TCustomStyleServices::GetElementDetails(tsSizeBoxRightAlign),
    };
    TestBoard sheet(30 * int(std::size(elements)), 30);
    int x = 0;
    for (const auto& e : elements) {
        TestBoard b(40, 40);
        const TRect r(10, 10, 30, 30);
        EXPECT_TRUE(StyleServices()->DrawElement(b.DC(), e, r)) << e.Element << " " << e.Part;
        const TRect ink = b.Ink();
        EXPECT_FALSE(ink.IsEmpty()) << e.Element << " " << e.Part;
        EXPECT_TRUE(ink.Left >= 10 && ink.Top >= 10 && ink.Right <= 30 && ink.Bottom <= 30)
            << e.Element << " " << e.Part;
        // The clip limits the drawing; the context's own clip is unchanged afterwards.
        TestBoard c(40, 40);
        // The clip keeps only the left half of r, so no ink may reach past x = 20.
        const TRect clip(10, 10, 20, 30);
        StyleServices()->DrawElement(c.DC(), e, r, &clip);
        EXPECT_LE(c.Ink().Right, 20);
        HRGN rgn = CreateRectRgn(0, 0, 0, 0);
        // GetClipRgn returns 0 when the context has no clip region. This proves DrawElement
        // removed the clip it applied. The empty region only serves as an output buffer and is
        // deleted straight after.
        EXPECT_EQ(GetClipRgn(c.DC(), rgn), 0);
        DeleteObject(rgn);
        StyleServices()->DrawElement(sheet.DC(), e, Bounds(x + 5, 5, 20, 20));
        x += 30;
    }
    // A sheet of the styled elements for a person to look at.
    QDir().mkpath("screenshots");
    sheet.Bmp.Image().save("screenshots/theme-elements.png");
    SetThemesInUse(was);
}

TEST(Themes, ColorsAndRawThemeData) {
    TColor c = clNone;
    EXPECT_TRUE(StyleServices()->GetElementColor(TCustomStyleServices::GetElementDetails(tttStandardNormal),
                                                 ecFillColor, c));
    // Element colours must match the system colours they stand for, resolved to RGB.
    EXPECT_EQ(c, ColorToRGB(clInfoBk));
    EXPECT_TRUE(StyleServices()->GetElementColor(TCustomStyleServices::GetElementDetails(tgCellSelected),
                                                 ecTextColor, c));
    EXPECT_EQ(c, ColorToRGB(clHighlightText));
    EXPECT_EQ(StyleServices()->GetSystemColor(clBtnFace), ColorToRGB(clBtnFace));
    EXPECT_EQ(StyleServices()->GetStyleFontColor(sfListItemTextSelected), ColorToRGB(clHighlightText));

    HTHEME tree = OpenThemeData(nullptr, "Explorer::Treeview");
    // An unknown class name yields a null handle instead of a fallback theme.
    EXPECT_NE(tree, 0);
    EXPECT_EQ(OpenThemeData(nullptr, "NoSuchClass"), 0);
    TestBoard b(20, 20);
    const TRect r(2, 2, 18, 18);
    // DrawThemeBackground returns 0 on success and must ink the board. An unknown part id must
    // return nonzero.
    EXPECT_EQ(DrawThemeBackground(tree, b.DC(), TVP_GLYPH, GLPS_CLOSED, &r, nullptr), 0);
    EXPECT_FALSE(b.Ink().IsEmpty());
    EXPECT_NE(DrawThemeBackground(tree, b.DC(), 99, 1, &r, nullptr), 0);
    CloseThemeData(tree);

    // Text in the element's colour, the context's colours left as they were.
    TestBoard t(100, 20);
    SetTextColor(t.DC(), RGB(1, 2, 3));
    TRect tr(0, 0, 100, 20);
    StyleServices()->DrawText(t.DC(), TCustomStyleServices::GetElementDetails(tbPushButtonNormal), "Abc", tr,
                              TTextFormat{tfSingleLine, tfVerticalCenter}, clRed);
    // Antialiased red text on white: every touched pixel is a tint of red.
    const QImage& img = t.Bmp.Image();
    int ink = 0, other = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c == Qt::white) continue;
            ++ink;
            // A pixel counts as red only if red ≥ green and green == blue. For example,
            // (255,140,140) passes, while (100,120,120) or (255,140,150) counts as other.
            if (c.red() < c.green() || c.green() != c.blue()) ++other;
        }
    EXPECT_GT(ink, 0);
    EXPECT_EQ(other, 0);
    EXPECT_EQ(GetTextColor(t.DC()), RGB(1, 2, 3));
}

} // namespace
