#include "ToolsTestUtil.h"

#include "platform/ui/Forms.h"
#include "platform/ui/WinApi.h"

#include <gtest/gtest.h>

#include <set>

TEST(ToolColours, InterpolateAndMixRoundPerChannel) {
    struct Case {
        TColor c1, c2;
        double w;
        TColor expected;
    } cases[] = {
        {TColor(RGB(0, 0, 0)), TColor(RGB(10, 10, 10)), 127, TColor(RGB(5, 5, 5))}, // rounds, not truncates
        {clRed, clBlue, 0, clRed},
        {clRed, clBlue, 255, clBlue},
        {TColor(RGB(0, 30, 255)), TColor(RGB(255, 0, 0)), 85, TColor(RGB(85, 20, 170))}, // a third of the way
        {clBtnFace, clBtnFace, 170.67, TColor(ColorToRGB(clBtnFace))}, // system colours resolve
    };
    for (const Case& c : cases)
        EXPECT_EQ(InterpolateColor(c.c1, c.c2, c.w), c.expected) << c.w;
    EXPECT_EQ(MixColorsPercent(TColor(RGB(0, 0, 0)), TColor(RGB(5, 15, 255)), 50), TColor(RGB(2, 8, 128)));
    EXPECT_EQ(ColorLuminance(clWhite), 255);
    EXPECT_EQ(ColorLuminance(TColor(RGB(100, 0, 0))), 30);
    EXPECT_EQ(ColorToGray(TColor(RGB(100, 0, 0))), TColor(RGB(30, 30, 30)));
    // Equal luminance: the first colour.
    EXPECT_EQ(DarkerColor(TColor(RGB(30, 30, 30)), TColor(RGB(100, 0, 0))), TColor(RGB(30, 30, 30)));
    EXPECT_EQ(DarkerColor(clWhite, clBlack), clBlack);
}

TEST(ToolColours, VerticalGradientRows) {
    Board one(4, 1);
    PaintVerticalGradient(one.C(), TRect(0, 0, 4, 1), clRed, clBlue);
    EXPECT_EQ(one.At(0, 0), clWhite);
    Board two(4, 2);
    PaintVerticalGradient(two.C(), TRect(0, 0, 4, 2), clRed, clBlue);
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(two.At(x, 0), clRed);
        EXPECT_EQ(two.At(x, 1), clBlue);
    }
    Board five(1, 5);
    PaintVerticalGradient(five.C(), TRect(0, 0, 1, 5), TColor(RGB(0, 0, 0)), TColor(RGB(0, 0, 200)));
    EXPECT_EQ(five.At(0, 2), TColor(RGB(0, 0, 100)));
    // A one-pixel-wide rectangle is drawn as a line inside it; a zero-width or reversed one is
    // empty and gets nothing.
    Board thin(3, 5);
    PaintVerticalGradient(thin.C(), TRect(1, 0, 2, 5), TColor(RGB(0, 0, 0)), TColor(RGB(0, 0, 200)));
    EXPECT_EQ(thin.At(1, 2), TColor(RGB(0, 0, 100)));
    EXPECT_EQ(thin.At(0, 2), clWhite);
    EXPECT_EQ(thin.At(2, 2), clWhite);
    for (const TRect& empty : {TRect(1, 0, 1, 5), TRect(2, 0, 1, 5)}) {
        Board none(3, 5);
        PaintVerticalGradient(none.C(), empty, TColor(RGB(0, 0, 0)), TColor(RGB(0, 0, 200)));
        for (int x = 0; x < 3; ++x)
            for (int y = 0; y < 5; ++y)
                EXPECT_EQ(none.At(x, y), clWhite) << x << "," << y;
    }
}

TEST(ToolColours, GradientLinesStepFromFirstToLast) {
    Board b(10, 4);
    PaintGradientLines(b.C(), TPoint(1, 1),
                       {TPoint(0, 0), TPoint(5, 0), TPoint(0, 1), TPoint(5, 1), TPoint(0, 2), TPoint(5, 2)},
                       TColor(RGB(0, 0, 0)), TColor(RGB(200, 0, 0)));
    EXPECT_EQ(b.At(1, 1), TColor(RGB(0, 0, 0)));
    EXPECT_EQ(b.At(1, 2), TColor(RGB(100, 0, 0)));
    EXPECT_EQ(b.At(5, 3), TColor(RGB(200, 0, 0)));
    EXPECT_EQ(b.At(6, 3), clWhite); // the end point is not drawn
}

TEST(ToolRoutines, SmallAnswers) {
    const TRect r(0, 0, 10, 10);
    EXPECT_TRUE(IsPointWithinRect(TPoint(10, 10), r));
    EXPECT_TRUE(IsPointWithinRect(TPoint(0, 5), r));
    EXPECT_FALSE(IsPointWithinRect(TPoint(11, 5), r));
    EXPECT_EQ(ButtonHeightForWidth(15, true), 20);
    EXPECT_EQ(ButtonHeightForWidth(15, false), 15);
    EXPECT_EQ(ButtonHeightForWidth(10, true), 13);
    EXPECT_EQ(ChooseInt(false, 1, 2), 2);

    TStringList list;
    list.Add(S("Яблоко"));
    EXPECT_EQ(FindStringIndex(&list, S("ябл"), 2), 0);
    EXPECT_EQ(FindStringIndex(&list, S("ябл"), 0), -1);
    EXPECT_EQ(FindStringIndex(&list, S("ЯБЛОКО"), 0), 0);

    EXPECT_TRUE(IsNumericFieldKind(ftFMTBcd));
    EXPECT_FALSE(IsNumericFieldKind(ftLargeint));
    EXPECT_TRUE(CanModifyAllFields({}));

    const uint8_t bm[] = {'B', 'M', 0, 0};
    const uint8_t png[] = {0x89, 'P', 'N', 'G'};
    EXPECT_EQ(GraphicClassForStream(bm, 4), &TBitmap::StaticClassInfo());
    EXPECT_EQ(GraphicClassForStream(png, 4), nullptr);
    EXPECT_EQ(GraphicProviderCount(), 1);
    // A provider registered later is asked first; registering it again changes nothing.
    struct TPngProvider : TGraphicProviderEh {
        TGraphicClass GetImageClassForStream(const uint8_t* Start, int Count) const override {
            return Count >= 4 && Start[0] == 0x89 && Start[1] == 'P' ? &TBitmap::StaticClassInfo() : nullptr;
        }
    };
    static const TPngProvider pngProvider;
    RegisterGraphicProvider(&pngProvider);
    RegisterGraphicProvider(&pngProvider);
    RegisterGraphicProvider(nullptr);
    EXPECT_EQ(GraphicProviderCount(), 2);
    EXPECT_EQ(GraphicClassForStream(png, 4), &TBitmap::StaticClassInfo());
    EXPECT_EQ(GraphicClassForStream(bm, 4), &TBitmap::StaticClassInfo());

    EXPECT_EQ(TextReadingDirection(S("abc"), 5), 0);
    EXPECT_EQ(TextReadingDirection(S("שלום"), 5), 1);
    EXPECT_EQ(TextReadingDirection(S("123"), 5), 5);
    EXPECT_EQ(TextReadingDirection(String(), 5), 0);
    EXPECT_TRUE(IsDoubleClickPair(TPoint(0, 0), TPoint(1, 1), 10));
    EXPECT_FALSE(IsDoubleClickPair(TPoint(0, 0), TPoint(1, 1), int(GetDoubleClickTime()) + 1));
}

TEST(ToolText, PlainLineAlignment) {
    Board b(100, 20);
    b.C()->Font()->SetColor(clBlack);
    b.C()->Brush()->SetColor(clWhite);
    const int w = b.C()->TextWidth(S("Abc"));
    PaintTextInRect(b.C(), TRect(0, 0, 100, 20), false, 2, 1, S("Abc"), taRightJustify, tlTop, false, false,
                    0, 0, false);
    const TRect ink = b.Ink();
    EXPECT_LE(ink.Right, 100 - 3);
    EXPECT_GE(ink.Left, 100 - 3 - w);

    Board l(100, 20);
    PaintTextInRect(l.C(), TRect(10, 0, 100, 20), true, 2, 1, S("Abc"), taLeftJustify, tlTop, false, false, 0,
                    0, false);
    EXPECT_GE(l.Ink().Left, 12);
    EXPECT_LE(l.Ink().Left, 14);
}

TEST(ToolText, WrappedTextStaysInsideItsCell) {
    Board b(60, 60);
    b.C()->Font()->SetColor(clBlack);
    PaintTextInRect(b.C(), TRect(5, 5, 45, 55), false, 2, 2, S("один два три четыре"), taLeftJustify, tlTop,
                    true, false, 0, 0, false);
    const TRect ink = b.Ink();
    EXPECT_GE(ink.Left, 5);
    EXPECT_LE(ink.Right, 45);
    EXPECT_GT(ink.Height(), b.C()->TextHeight(S("о")));
}

TEST(ToolText, HighlightFindsOverlappingHits) {
    Board b(100, 20);
    const TColor hl = TColor(RGB(255, 255, 0));
    const int w1 = b.C()->TextWidth(S("a"));
    HighlightTextMatches(b.C(), TRect(0, 0, 100, 20), 2, 1, S("aaa"), taLeftJustify, false, false, S("AA"),
                         true, hl);
    // Hits at 0 and 1 cover all three characters.
    EXPECT_EQ(b.At(2, 2), hl);
    EXPECT_EQ(b.At(2 + 3 * w1 - 1, 2), hl);
    EXPECT_EQ(b.At(2 + 3 * w1 + 1, 2), clWhite);
    Board none(100, 20);
    HighlightTextMatches(none.C(), TRect(0, 0, 100, 20), 2, 1, S("abc"), taLeftJustify, false, true, S("x"),
                         true, hl);
    EXPECT_EQ(none.Ink(), TRect(100, 20, 0, 0));
    // A word wider than the cell does not stall the line breaking.
    Board narrow(10, 40);
    HighlightTextMatches(narrow.C(), TRect(0, 0, 10, 40), 0, 0, S("wwwwwwww w"), taLeftJustify, false, true,
                         S("w"), false, hl);
}

// The highlight repaints the match's letters on their own spot: the cell painted with and without
// a search text differs only in the background. The red channel of black text is the same on
// white and on the light-yellow highlight, so it must match; only the faint fringe of a neighbour
// letter that reaches into the highlight is covered by it. A match lies on the lines it is drawn
// on: on both sides of a wrapped break, and only as far as an end ellipsis leaves it drawn.
TEST(ToolText, HighlightLiesOverTheCellText) {
    const TColor hl = TColor(RGB(255, 255, 150));
    struct Case {
        TAlignment align;
        int dx, leftMarg, rightMarg;
        bool wrap, ellipsis, rtl;
        const char* text;
        const char* search;
        const char* fits; // what one line of the cell holds (empty: a wide cell)
        int litLines;     // how many lines show the match
    } cases[] = {
        {taLeftJustify, 2, 2, 2, false, false, false, "Петров Иван", "ров", "", 1}, // the grid's margins
        {taRightJustify, 2, 2, 2, false, false, false, "Петров Иван", "ров", "", 1},
        {taCenter, 2, 2, 2, false, false, false, "Петров Иван", "ров", "", 1},
        {taLeftJustify, 2, 0, 0, false, false, false, "Petrovsky Ivan", "ovsk", "", 1}, // one plain line
        {taRightJustify, 2, 0, 0, false, false, false, "Petrovsky Ivan", "ovsk", "", 1},
        {taCenter, 2, 0, 0, false, false, false, "Petrovsky Ivan", "ovsk", "", 1},
        {taLeftJustify, 2, 2, 2, true, false, false, "один два три четыре пять", "ыр", "", 1},
        {taRightJustify, 2, 2, 2, true, false, false, "один два три четыре пять", "ыр", "", 1},
        {taCenter, 2, 2, 2, true, false, false, "один два три четыре пять", "ыр", "", 1},
        // Cut by the ellipsis: the drawn part is lit, the ellipsis is not; a match wholly
        // replaced by it shows nowhere. Right-to-left reading puts the ellipsis at the left.
        {taLeftJustify, 2, 2, 2, false, true, false, "Petrovsky Ivan", "ovsk", "Petrov...", 1},
        {taRightJustify, 2, 2, 2, false, true, false, "Petrovsky Ivan", "ovsk", "Petrov...", 1},
        {taCenter, 2, 2, 2, false, true, false, "Petrovsky Ivan", "ovsk", "Petrov...", 1},
        {taLeftJustify, 2, 2, 2, false, true, false, "Petrovsky Ivan", "Ivan", "Petrov...", 0},
        {taRightJustify, 2, 2, 2, false, true, true, "Petrovsky Ivan", "ovsk", "Petrov...", 1},
        {taLeftJustify, 2, 2, 2, false, true, true, "Petrovsky Ivan", "etr", "Petrov...", 1},
        {taRightJustify, 2, 2, 2, false, true, true, "שלום עולם", "לום", "שלו...", 1},
        {taLeftJustify, 2, 2, 2, false, true, false, "שלום עולם", "לום", "שלו...", 1},
        // Over a wrapped break: lit on both lines, whatever the alignment and reading order.
        {taLeftJustify, 2, 2, 2, true, false, false, "abcd mngh ijkl mnop", "gh ij", "abcd mngh", 2},
        {taRightJustify, 2, 2, 2, true, false, false, "abcd mngh ijkl mnop", "gh ij", "abcd mngh", 2},
        {taCenter, 2, 2, 2, true, false, false, "abcd mngh ijkl mnop", "gh ij", "abcd mngh", 2},
        {taRightJustify, 2, 2, 2, true, false, true, "abcd mngh ijkl mnop", "gh ij", "abcd mngh", 2},
        {taRightJustify, 2, 2, 2, true, false, true, "שלום עולם טוב מאוד", "לם ט", "שלום עולם", 2},
        // The blanks a wrapped line ends with take no room at its aligned end.
        {taRightJustify, 2, 2, 2, true, false, false, "abcd mngh  ijkl mnop", "mngh", "abcd mngh  ", 1},
        {taCenter, 2, 2, 2, true, false, false, "abcd mngh  ijkl mnop", "mngh", "abcd mngh  ", 1},
        // Line breaks end a line of a wrapped text and are dropped from a single line; tabs
        // stand for the room up to their stop.
        {taLeftJustify, 2, 2, 2, true, false, false, "ab\r\ncd", "cd", "", 1},
        {taRightJustify, 2, 2, 2, true, false, false, "abcdef\nxy", "xy", "", 1},
        {taCenter, 2, 2, 2, true, false, false, "ab\r\rcd ef", "cd", "", 1},
        {taLeftJustify, 2, 2, 2, true, false, false, "ab\ncd", "b\nc", "", 2},
        {taLeftJustify, 2, 2, 2, false, false, false, "ab\r\ncd", "cd", "", 1},
        {taRightJustify, 2, 2, 2, false, false, false, "ab\r\ncd", "b\r\nc", "", 1},
        {taLeftJustify, 2, 2, 2, false, false, false, "ab\tcd", "cd", "", 1},
        {taRightJustify, 2, 2, 2, true, false, false, "ab\tcd ef", "b\tc", "", 1},
        {taLeftJustify, 2, 2, 2, true, false, false, "abcd mngh\tijkl mnop", "ijkl", "abcd mngh", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.text << " / " << c.search << " align " << int(c.align) << " wrap " << c.wrap
                     << " ellipsis " << c.ellipsis << " rtl " << c.rtl);
        const String text = S(c.text);
        Board plain(150, 70), lit(150, 70);
        // A cell just wide enough for the given line: the painter's room is the width less the
        // margins, DX joining the one on the aligned side.
        const int insets = c.leftMarg + c.rightMarg + (c.align == taCenter ? 0 : c.dx);
        const int right = *c.fits ? 3 + lit.C()->TextWidth(S(c.fits)) + insets + 1 : (c.wrap ? 83 : 143);
        const TRect cell(3, 2, right, c.wrap ? 62 : 22);
        for (Board* b : {&plain, &lit}) {
            b->C()->Font()->SetColor(clBlack);
            PaintTextInRect(b->C(), cell, true, c.dx, 2, text, c.align, tlTop, c.wrap, c.ellipsis, c.leftMarg,
                            c.rightMarg, c.rtl);
        }
        HighlightTextMatches(lit.C(), cell, c.dx, 2, text, c.align, false, c.wrap, S(c.search), true, hl,
                             c.leftMarg, c.rightMarg, c.ellipsis, c.rtl);
        const int lineHeight = lit.C()->TextHeight(text);
        const QImage& a = plain.Bmp.Image();
        const QImage& b = lit.Bmp.Image();
        std::set<int> litLines;
        int diff = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                if (b.pixel(x, y) == qRgb(255, 255, 150)) litLines.insert((y - cell.Top - 2) / lineHeight);
                if (std::abs(a.pixelColor(x, y).red() - b.pixelColor(x, y).red()) > 40) ++diff;
            }
        EXPECT_EQ(int(litLines.size()), c.litLines);
        EXPECT_EQ(diff, 0);
    }
}

TEST(ToolText, VerticalTextMeasuresWithoutDrawing) {
    Board b(40, 100);
    const int extent = PaintVerticalText(b.C(), TRect(0, 0, 40, 100), false, 2, 2, S("Текст"), taLeftJustify,
                                         tlBottom, false, true);
    EXPECT_EQ(extent, b.C()->TextWidth(S("Текст")));
    EXPECT_EQ(b.Ink(), TRect(40, 100, 0, 0));
    PaintVerticalText(b.C(), TRect(0, 0, 40, 100), false, 2, 2, S("Текст"), taLeftJustify, tlBottom, false,
                      false);
    const TRect ink = b.Ink();
    EXPECT_GT(ink.Height(), ink.Width());
    EXPECT_EQ(b.C()->Font()->Orientation(), 0);
}

TEST(ToolText, ClipPairRestoresTheCanvas) {
    Board b(20, 20);
    HRGN saved = BeginClipToRect(b.C(), TRect(5, 5, 10, 10));
    EXPECT_TRUE(saved == nullptr);
    b.C()->Brush()->SetColor(clBlack);
    b.C()->FillRect(TRect(0, 0, 20, 20));
    EndClipToRect(b.C(), saved);
    EXPECT_EQ(b.Ink(), TRect(5, 5, 10, 10));
    b.C()->FillRect(TRect(0, 0, 20, 20));
    EXPECT_EQ(b.Ink(), TRect(0, 0, 20, 20));
}

TEST(ToolImages, ImageInRectAlignsAndSkipsInvisibleCells) {
    TBitmap img;
    img.SetSize(4, 4);
    img.Canvas()->Brush()->SetColor(clBlack);
    img.Canvas()->FillRect(TRect(0, 0, 4, 4));
    Board b(40, 20);
    PaintImageInRect(nullptr, &img, b.C(), TRect(0, 0, 40, 20), 0, 1, taRightJustify, TRect(0, 0, 40, 20));
    EXPECT_EQ(b.Ink(), TRect(37, 8, 40, 12)); // right edge + DX, clipped to the cell
    Board c(40, 20);
    PaintImageInRect(nullptr, &img, c.C(), TRect(0, 0, 40, 20), 0, 0, taCenter, TRect(50, 0, 60, 20));
    EXPECT_EQ(c.Ink(), TRect(40, 20, 0, 0));
}

TEST(ToolTree, GlyphBoxAndSign) {
    ThemeScope classic(false);
    Board b(19, 19);
    b.C()->Pen()->SetColor(clBlack);
    PaintTreeNodeGlyph(b.C(), TRect(0, 0, 19, 19), 7, false, 1.0, 1.0, false, false, tvgsClassicEh);
    // Box (5,5)-(14,14), the plus bars 2 pixels inside it, no connectors for kind 7.
    EXPECT_EQ(b.Ink(), TRect(5, 5, 14, 14));
    EXPECT_EQ(b.At(9, 7), clBlack);
    EXPECT_EQ(b.At(7, 9), clBlack);
    EXPECT_EQ(b.At(6, 9), clWhite);
    Board line(19, 19);
    line.C()->Pen()->SetColor(clBlack);
    PaintTreeNodeGlyph(line.C(), TRect(0, 0, 19, 19), 11, false, 1.0, 1.0, false, false, tvgsClassicEh);
    const TRect ink = line.Ink();
    EXPECT_EQ(ink.Left, 9);
    EXPECT_EQ(ink.Width(), 1);
    // Dotted: every other pixel.
    EXPECT_NE(line.At(9, 1) == clBlack, line.At(9, 2) == clBlack);
}

namespace {
// A drop-down that records the side messages it receives.
class TProbeDropDown : public TCustomControl {
    KVT_CLASS(TProbeDropDown, TCustomControl)
public:
    using TCustomControl::TCustomControl;
    std::vector<WPARAM> Sides;
    void WndProc(TMessage& m) override {
        if (m.Msg == WM_USER_SIZEGRIPSIDE) Sides.push_back(m.WParam);
        TCustomControl::WndProc(m);
    }
};
} // namespace

TEST(ToolPlacement, DropDownSidesAndCuts) {
    const TRect wa = Screen->MonitorFromRect(TRect(0, 0, 10, 10))->WorkareaRect();
    TProbeDropDown dd(nullptr);
    TPoint pos;
    // Room below: below, left aligned.
    dd.SetBounds(0, 0, 100, 50);
    PlaceDropDownNearRect(TRect(wa.Left + 10, wa.Top + 10, wa.Left + 60, wa.Top + 30), &dd, daLeft, pos);
    EXPECT_EQ(pos, TPoint(wa.Left + 10, wa.Top + 30));
    EXPECT_EQ(dd.Sides, (std::vector<WPARAM>{sgcpToBottom, sgcpToRight}));

    // Taller than both rooms: the larger side, cut to that room exactly.
    dd.Sides.clear();
    const int anchorTop = wa.Top + wa.Height() / 3;
    dd.SetBounds(0, 0, 100, wa.Height() * 2);
    PlaceDropDownNearRect(TRect(wa.Left + 10, anchorTop, wa.Left + 60, anchorTop + 20), &dd, daRight, pos);
    EXPECT_EQ(dd.Height(), wa.Bottom - (anchorTop + 20));
    EXPECT_EQ(pos.Y, anchorTop + 20);
    // Right aligned past the work area's left edge: pushed right.
    EXPECT_EQ(pos.X, wa.Left);
    EXPECT_EQ(dd.Sides, (std::vector<WPARAM>{sgcpToBottom, sgcpToRight}));

    // Only room above; right edge pushed left; too wide: cut to the work area.
    dd.Sides.clear();
    dd.SetBounds(0, 0, wa.Width() + 50, 40);
    PlaceDropDownNearRect(TRect(wa.Right - 20, wa.Bottom - 20, wa.Right, wa.Bottom), &dd, daLeft, pos);
    EXPECT_EQ(dd.Width(), wa.Width());
    EXPECT_EQ(pos, TPoint(wa.Right - wa.Width(), wa.Bottom - 20 - 40));
    EXPECT_EQ(dd.Sides, (std::vector<WPARAM>{sgcpToTop, sgcpToLeft}));
}
