// Cell text painters: aligned and wrapped text, rotated text, search-hit highlighting and the
// clip helpers they share. Geometry follows the classic cell painter exactly (right-aligned text
// ends 3 pixels in from the edge, centred text halves both widths).

#include "lib/tools/ToolCtrlsEh.h"
#include "platform/rtl/TryFinally.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/WinGdi.h"

#include <QChar>

#include <algorithm>

namespace {

// The shared off-screen bitmap of dithered backgrounds: text and dither pattern are drawn there
// together and copied back. It only grows.
TBitmap& SharedBitmap() {
    static TBitmap bmp;
    return bmp;
}

bool IsPureColor(TCanvas* Canvas, TColor Color) {
    const COLORREF rgb = COLORREF(ColorToRGB(Color));
    return GetNearestColor(Canvas->Handle(), rgb) == rgb;
}

// Locks the shared bitmap's canvas for a drawing and unlocks it on every path.
struct SharedCanvasLock {
    TCanvas* C;
    explicit SharedCanvasLock(TCanvas* c) : C(c) { C->Lock(); }
    ~SharedCanvasLock() { C->Unlock(); }
};

UINT AlignmentFlag(TAlignment Alignment) {
    switch (Alignment) {
    case taRightJustify:
        return DT_RIGHT;
    case taCenter:
        return DT_CENTER;
    default:
        return DT_LEFT;
    }
}

// The DrawTextEx way of PaintTextInRect (wrap, ellipsis, margins, layout).
void DrawTextExWay(TCanvas* Canvas, const TRect& Rect, int DX, int DY, const String& Text,
                   TAlignment Alignment, TTextLayout Layout, bool WordWrap, bool EndEllipsis, int LeftMarg,
                   int RightMarg, bool RightToLeftReading, bool SingleLine) {
    UINT flags = WordWrap ? UINT(DT_WORDBREAK) : (SingleLine ? UINT(DT_SINGLELINE) : 0u);
    if (EndEllipsis) flags |= DT_END_ELLIPSIS;
    flags |= DT_EXPANDTABS | DT_NOPREFIX | AlignmentFlag(Alignment);
    if (RightToLeftReading) flags |= DT_RTLREADING;

    DRAWTEXTPARAMS params;
    params.cbSize = 20;
    params.iLeftMargin = LeftMarg;
    params.iRightMargin = RightMarg;

    TRect r = Rect;
    HDC dc = Canvas->Handle();
    if (Layout == tlTop) {
        r.Top = Rect.Top + DY;
    } else if (flags & DT_SINGLELINE) {
        // One line whatever the text: its height is the font's, nothing to measure.
        TEXTMETRICW tm;
        GetTextMetrics(dc, &tm);
        const int h = int(tm.tmHeight);
        r.Top = Layout == tlCenter ? Rect.Top + Rect.Height() / 2 - h / 2 : Rect.Bottom - h - DY;
    } else {
        TRect calc = Rect;
        calc.Left += DX;
        if (Alignment == taCenter) calc.Right -= DX;
        String s = Text;
        DRAWTEXTPARAMS p = params;
        DrawTextEx(dc, s, -1, &calc, flags | DT_CALCRECT, &p);
        const int h = calc.Height();
        r.Top = Layout == tlCenter ? Rect.Top + Rect.Height() / 2 - h / 2 : Rect.Bottom - h - DY;
    }
    if (Alignment == taLeftJustify)
        params.iLeftMargin += DX;
    else if (Alignment == taRightJustify)
        params.iRightMargin = params.iLeftMargin + DX;

    String s = Text;
    if (r.Top < Rect.Top) {
        HRGN saved = BeginClipToRect(Canvas, Rect);
        TryFinally([&] { DrawTextEx(dc, s, -1, &r, flags, &params); }, [&] { EndClipToRect(Canvas, saved); });
    } else {
        DrawTextEx(dc, s, -1, &r, flags, &params);
    }
}

// Draws through the shared bitmap so that a dithered brush and the text are drawn together.
template <class F> void DrawThroughSharedBitmap(TCanvas* Canvas, const TRect& Rect, F draw) {
    TBitmap& bmp = SharedBitmap();
    const int w = Rect.Width(), h = Rect.Height();
    if (w <= 0 || h <= 0) return;
    if (bmp.Width() < w || bmp.Height() < h) bmp.SetSize(std::max(bmp.Width(), w), std::max(bmp.Height(), h));
    TCanvas* bc = bmp.Canvas();
    SharedCanvasLock lock(bc);
    bc->Font()->Assign(Canvas->Font());
    bc->Brush()->Assign(Canvas->Brush());
    bc->Brush()->SetStyle(bsSolid);
    const TRect cell(0, 0, w, h);
    bc->FillRect(cell);
    SetBkMode(bc->Handle(), TRANSPARENT);
    draw(bc, cell);
    Canvas->CopyRect(Rect, bc, cell);
}

} // namespace

HRGN BeginClipToRect(TCanvas* Canvas, const TRect& Rect) {
    HDC dc = Canvas->Handle();
    HRGN saved = CreateRectRgn(0, 0, 0, 0);
    if (GetClipRgn(dc, saved) != 1) {
        DeleteObject(saved);
        saved = nullptr;
    }
    IntersectClipRect(dc, Rect.Left, Rect.Top, Rect.Right, Rect.Bottom);
    return saved;
}

void EndClipToRect(TCanvas* Canvas, HRGN SavedRegion) {
    SelectClipRgn(Canvas->Handle(), SavedRegion);
    if (SavedRegion) DeleteObject(SavedRegion);
}

void PaintTextInRect(TCanvas* Canvas, const TRect& Rect, bool FillRect, int DX, int DY, const String& Text,
                     TAlignment Alignment, TTextLayout Layout, bool WordWrap, bool EndEllipsis, int LeftMarg,
                     int RightMarg, bool RightToLeftReading, bool SingleLine) {
    TBrush* brush = Canvas->Brush();
    if (!IsPureColor(Canvas, brush->Color())) {
        DrawThroughSharedBitmap(Canvas, Rect, [&](TCanvas* bc, const TRect& cell) {
            DrawTextExWay(bc, cell, DX, DY, Text, Alignment, Layout, WordWrap, EndEllipsis, LeftMarg,
                          RightMarg, RightToLeftReading, SingleLine);
        });
        return;
    }

    const TBrushStyle oldStyle = brush->Style();
    const TColor oldColor = brush->Color();
    auto restoreBrush = [&] {
        brush->SetColor(oldColor);
        brush->SetStyle(oldStyle);
    };

    if (WordWrap || EndEllipsis || LeftMarg != 0 || RightMarg != 0 || Text.size() > 32768 || !SingleLine) {
        if (FillRect)
            Canvas->FillRect(Rect);
        else
            brush->SetStyle(bsClear);
        DrawTextExWay(Canvas, Rect, DX, DY, Text, Alignment, Layout, WordWrap, EndEllipsis, LeftMarg,
                      RightMarg, RightToLeftReading, SingleLine);
        if (!FillRect) restoreBrush();
        return;
    }

    // One plain line.
    int width;
    const TFontStyles fs = Canvas->Font()->Style();
    if (Alignment != taLeftJustify && (fs.Contains(fsBold) || fs.Contains(fsItalic))) {
        TRect calc(0, 0, 1, 1);
        DrawText(Canvas->Handle(), Text, -1, &calc, DT_CALCRECT | DT_NOPREFIX);
        width = calc.Width();
    } else {
        width = Canvas->TextWidth(Text);
    }
    int x;
    switch (Alignment) {
    case taRightJustify:
        x = Rect.Right - width - 3;
        break;
    case taCenter:
        x = Rect.Left >= Rect.Right ? 0 : Rect.Left + (Rect.Right - Rect.Left) / 2 - width / 2;
        break;
    default:
        x = Rect.Left + DX;
    }
    int y = Rect.Top;
    if (Layout != tlTop) {
        const int h = Canvas->TextHeight(Text);
        if (h < Rect.Bottom - Rect.Top - DY)
            y = Layout == tlCenter ? (Rect.Bottom + Rect.Top - h) / 2 - DY : Rect.Bottom - h - 2 * DY;
    }
    if (!FillRect) brush->SetStyle(bsClear);
    Canvas->TextRect(Rect, x, y + DY, Text);
    if (!FillRect) restoreBrush();
}

void PaintAlignedTextLine(TCanvas* Canvas, const TRect& Rect, int DX, int DY, const String& Text,
                          TAlignment Alignment) {
    if (!IsPureColor(Canvas, Canvas->Brush()->Color())) {
        DrawThroughSharedBitmap(Canvas, Rect, [&](TCanvas* bc, const TRect& cell) {
            TRect r(DX, DY, cell.Width() - 1, cell.Height() - 1);
            DrawText(bc->Handle(), Text, -1, &r,
                     DT_NOPREFIX | DT_EXPANDTABS | DT_WORDBREAK | AlignmentFlag(Alignment));
        });
        return;
    }
    int x;
    switch (Alignment) {
    case taRightJustify:
        x = Rect.Right - Canvas->TextWidth(Text) - 3;
        break;
    case taCenter:
        x = Rect.Left + (Rect.Right - Rect.Left) / 2 - Canvas->TextWidth(Text) / 2;
        break;
    default:
        x = Rect.Left + DX;
    }
    HDC dc = Canvas->Handle();
    SetBkColor(dc, COLORREF(ColorToRGB(Canvas->Brush()->Color())));
    SetTextColor(dc, COLORREF(ColorToRGB(Canvas->Font()->Color())));
    ExtTextOut(dc, x, Rect.Top + DY, ETO_OPAQUE | ETO_CLIPPED, &Rect, Text);
}

int PaintVerticalText(TCanvas* Canvas, const TRect& Rect, bool FillRect, int DX, int DY, const String& Text,
                      TAlignment Alignment, TTextLayout Layout, bool /*Reserved*/, bool MeasureOnly) {
    TFont* font = Canvas->Font();
    const int oldHeight = font->Height();
    const int oldOrientation = font->Orientation();
    // The font is always given back, also after a failure.
    return TryFinally(
        [&] {
            font->SetOrientation(900);

            HDC dc = Canvas->Handle();
            TEXTMETRICW tm;
            GetTextMetrics(dc, &tm);
            // Rotated text is measured unrotated: the orientation does not change the advance.
            font->SetOrientation(0);
            int extent = Canvas->TextWidth(Text);
            font->SetOrientation(900);
            if (font->Style().Contains(fsItalic)) {
                OUTLINETEXTMETRICW otm;
                if (GetOutlineTextMetrics(dc, sizeof(otm), &otm) && otm.otmsCharSlopeRise != 0)
                    extent +=
                        (tm.tmHeight - tm.tmInternalLeading) * otm.otmsCharSlopeRun / otm.otmsCharSlopeRise;
            } else {
                extent += tm.tmOverhang;
            }
            if (MeasureOnly) return extent;

            const int textHeight = tm.tmHeight;
            int x;
            switch (Alignment) {
            case taRightJustify:
                x = Rect.Right - textHeight;
                break;
            case taCenter:
                x = Rect.Left + (Rect.Width() - textHeight) / 2;
                break;
            default:
                x = Rect.Left + DX;
            }
            int y;
            switch (Layout) {
            case tlTop:
                y = Rect.Top + extent;
                break;
            case tlBottom:
                y = Rect.Bottom - DY;
                break;
            default:
                y = Rect.Top + Rect.Height() / 2 + extent / 2;
            }
            TBrush* brush = Canvas->Brush();
            const TBrushStyle oldStyle = brush->Style();
            const TColor oldColor = brush->Color();
            if (FillRect && !IsPureColor(Canvas, oldColor)) {
                DrawThroughSharedBitmap(Canvas, Rect, [&](TCanvas* bc, const TRect& cell) {
                    bc->Font()->SetOrientation(900);
                    bc->TextRect(cell, x - Rect.Left, y - Rect.Top, Text);
                    bc->Font()->SetOrientation(0);
                });
                return extent;
            }
            if (!FillRect) brush->SetStyle(bsClear);
            Canvas->TextRect(Rect, x, y, Text);
            if (!FillRect) {
                brush->SetColor(oldColor);
                brush->SetStyle(oldStyle);
            }
            return extent;
        },
        [&] {
            font->SetOrientation(oldOrientation);
            font->SetHeight(oldHeight);
        });
}

int TextReadingDirection(const String& Text, int Default) {
    if (Text.isEmpty()) return 0;
    switch (Text.at(0).direction()) {
    case QChar::DirL:
        return 0;
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN:
        return 1;
    default:
        return Default;
    }
}

namespace {
// A line as the cell painter draws it: its characters [Start, End) with the blanks at a break left
// out, of which [Start, Kept) are drawn when an end ellipsis shortens it.
struct TextLine {
    int Start = 0;
    int End = 0;
    int Kept = 0;
    int Width = 0;    // drawn width, the ellipsis included
    int Ellipsis = 0; // width of the ellipsis, 0 when the line is whole
};

bool IsLineBreak(QChar C) {
    return C == QLatin1Char('\r') || C == QLatin1Char('\n');
}

// Where the cell painter put a cell's text: its lines, where each starts and how wide each
// character is, so that parts of it can be drawn again over the same letters.
class CellTextPlaces {
public:
    CellTextPlaces(HDC Dc, const TRect& Rect, const String& Text, TAlignment Alignment, bool WordWrap,
                   bool EndEllipsis)
        : FDc(Dc), FRect(Rect), FText(Text), FCount(int(Text.size())), FAlignment(Alignment),
          FWordWrap(WordWrap), FEndEllipsis(EndEllipsis), FWidth(Rect.Width()) {}

    void MeasureCharacters();
    void PlaceMargins(int DX, int LeftMarg, int RightMarg, bool MirroredLines);
    void BreakLines();
    void PlaceVertically(int DY, TTextLayout Layout);
    // Lights the characters [First, Last) where they stand on every line they lie on.
    void LightRange(TCanvas* Canvas, int First, int Last, bool RightToLeft, bool EllipsisLeft) const;

private:
    HDC FDc;
    TRect FRect;
    const String& FText;
    int FCount;
    TAlignment FAlignment;
    bool FWordWrap, FEndEllipsis;
    int FWidth;
    std::vector<int> FWidths;
    int FLineHeight = 0;
    bool FMarginWay = false;
    bool FMirrored = false;
    int FLeftIn = 0, FRightIn = 0, FTabWidth = 0;
    std::vector<TextLine> FLines;
    int FOriginY = 0;

    int Offset(int LineStart, int To) const;
    int LineLeft(int LineWidth) const;
    bool IsBlank(int I) const { return FText.at(I) == QLatin1Char(' '); }
    int Avail() const { return FWidth - FLeftIn - FRightIn; }
    void AddLine(int Start, int End);
    void LightLinePart(TCanvas* Canvas, size_t Index, int From, int To, bool RightToLeft,
                       bool EllipsisLeft) const;
};

void CellTextPlaces::MeasureCharacters() {
    std::vector<int> ext(static_cast<size_t>(FCount), 0);
    FWidths.assign(static_cast<size_t>(FCount), 0);
    TSize size;
    GetTextExtentExPoint(FDc, FText.constData(), FCount, 10000, nullptr, ext.data(), &size);
    for (int i = 0; i < FCount; ++i)
        FWidths[size_t(i)] = ext[size_t(i)] - (i ? ext[size_t(i - 1)] : 0);
    FLineHeight = size.cy;
}

void CellTextPlaces::PlaceMargins(int DX, int LeftMarg, int RightMarg, bool MirroredLines) {
    // Where PaintTextInRect puts a line: with margins, wrapping or an ellipsis it goes the DrawTextEx
    // way, where DX joins the margin on the aligned side; otherwise one plain line.
    FMarginWay = FWordWrap || FEndEllipsis || LeftMarg != 0 || RightMarg != 0 || FCount > 32768;
    FLeftIn = DX, FRightIn = DX;
    if (FMarginWay) {
        FLeftIn = LeftMarg + (FAlignment == taLeftJustify ? DX : 0);
        FRightIn = FAlignment == taRightJustify ? LeftMarg + DX : RightMarg;
    }
    // The DrawTextEx way expands tabs to stops of eight average characters from the line's start,
    // and takes line breaks as paragraph ends (dropped from a single line).
    if (FMarginWay) {
        TEXTMETRICW tm;
        GetTextMetrics(FDc, &tm);
        FTabWidth = 8 * std::max(1, int(tm.tmAveCharWidth));
    }
    // Lines placed on a mirrored canvas come out turned round: a centred line's odd pixel goes to
    // its left, and a line wider than its room starts at the left, keeping its beginning.
    FMirrored = MirroredLines && FMarginWay;
}

// The offset of character To from the start of its line at LineStart.
int CellTextPlaces::Offset(int LineStart, int To) const {
    int x = 0;
    for (int i = LineStart; i < To; ++i) {
        const QChar ch = FText.at(i);
        if (ch == QLatin1Char('\t') && FTabWidth > 0)
            x = (x / FTabWidth + 1) * FTabWidth;
        else if (!IsLineBreak(ch))
            x += FWidths[size_t(i)];
    }
    return x;
}

int CellTextPlaces::LineLeft(int LineWidth) const {
    const int spare = FWidth - FLeftIn - FRightIn - LineWidth;
    switch (FAlignment) {
    case taRightJustify:
        if (FMirrored && spare < 0) return FLeftIn;
        return FMarginWay ? FWidth - FRightIn - LineWidth : FWidth - LineWidth - 3;
    case taCenter:
        if (FMirrored) return FLeftIn + spare - spare / 2;
        return FMarginWay ? FLeftIn + spare / 2 : FWidth / 2 - LineWidth / 2;
    default:
        return FLeftIn;
    }
}

void CellTextPlaces::AddLine(int Start, int End) {
    TextLine line{Start, End, End, 0, 0};
    // The painter drops the blanks a wrapped line ends with.
    if (FWordWrap)
        while (line.End > line.Start + 1 && IsBlank(line.End - 1))
            --line.End;
    line.Kept = line.End;
    line.Width = Offset(line.Start, line.End);
    // An end ellipsis keeps the longest beginning that leaves room for it.
    if (FEndEllipsis && line.Width > Avail()) {
        TSize dots;
        GetTextExtentPoint32(FDc, QStringLiteral("..."), &dots);
        line.Ellipsis = int(dots.cx);
        int kept = 0;
        while (line.Start + kept < line.End - 1 &&
               Offset(line.Start, line.Start + kept + 1) + line.Ellipsis <= Avail())
            ++kept;
        line.Kept = line.Start + kept;
        line.Width = Offset(line.Start, line.Kept) + line.Ellipsis;
    }
    FLines.push_back(line);
}

// Word wrap breaks each paragraph at the last blank before the overflow; a word wider than the
// line keeps its line whole. Without wrap the text is one line, clipped by the cell.
void CellTextPlaces::BreakLines() {
    const int n = FCount, avail = Avail();
    if (!FWordWrap) AddLine(0, n);
    for (int para = 0; FWordWrap && para < n;) {
        int paraEnd = para;
        while (paraEnd < n && !IsLineBreak(FText.at(paraEnd)))
            ++paraEnd;
        if (paraEnd == para) AddLine(para, para); // an empty paragraph still takes its line
        for (int start = para; start < paraEnd;) {
            int lastBlank = -1, i = start, end = paraEnd;
            for (; i < paraEnd; ++i) {
                if (IsBlank(i)) lastBlank = i;
                if (Offset(start, i + 1) > avail && i > start) {
                    if (lastBlank > start) {
                        end = lastBlank;
                    } else {
                        end = i + 1;
                        while (end < paraEnd && !IsBlank(end))
                            ++end;
                    }
                    break;
                }
            }
            AddLine(start, end);
            // Blanks at a break are skipped.
            start = end;
            while (start < paraEnd && IsBlank(start))
                ++start;
        }
        // CR LF is one break.
        para = paraEnd + 1;
        if (paraEnd + 1 < n && FText.at(paraEnd) == QLatin1Char('\r') &&
            FText.at(paraEnd + 1) == QLatin1Char('\n'))
            ++para;
    }
}

void CellTextPlaces::PlaceVertically(int DY, TTextLayout Layout) {
    const int textHeight = int(FLines.size()) * FLineHeight;
    FOriginY = FRect.Top + DY;
    if (FMarginWay) {
        if (Layout == tlCenter)
            FOriginY = FRect.Top + FRect.Height() / 2 - textHeight / 2;
        else if (Layout == tlBottom)
            FOriginY = FRect.Bottom - textHeight - DY;
    } else if (Layout != tlTop && textHeight < FRect.Height() - DY) {
        FOriginY =
            Layout == tlCenter ? (FRect.Bottom + FRect.Top - textHeight) / 2 : FRect.Bottom - textHeight - DY;
    }
}

void CellTextPlaces::LightRange(TCanvas* Canvas, int First, int Last, bool RightToLeft,
                                bool EllipsisLeft) const {
    const int hitEnd = std::min(FCount, Last);
    // A range that runs over a break is lit on every line it lies on; the part an
    // ellipsis replaces is not drawn, so it is not lit.
    for (size_t li = 0; li < FLines.size(); ++li) {
        const TextLine& line = FLines[li];
        const int from = std::max(First, line.Start), to = std::min(hitEnd, line.Kept);
        if (from >= to) continue;
        LightLinePart(Canvas, li, from, to, RightToLeft, EllipsisLeft);
    }
}

void CellTextPlaces::LightLinePart(TCanvas* Canvas, size_t Index, int From, int To, bool RightToLeft,
                                   bool EllipsisLeft) const {
    const TextLine& line = FLines[Index];
    const int runLeft = FRect.Left + LineLeft(line.Width) + (EllipsisLeft ? line.Ellipsis : 0);
    const int runWidth = line.Width - line.Ellipsis;
    // Where the characters [a, b) of the line stand.
    const auto place = [&](int a, int b) {
        const int before = Offset(line.Start, a), after = Offset(line.Start, b);
        return RightToLeft ? std::pair{runLeft + runWidth - after, after - before}
                           : std::pair{runLeft + before, after - before};
    };
    const auto [x, partWidth] = place(From, To);
    const int y = FOriginY + int(Index) * FLineHeight;
    // The painter clips its text to the cell.
    const TRect hr(std::max(x, int(FRect.Left)), std::max(y, int(FRect.Top)),
                   std::min(x + partWidth, int(FRect.Right)), std::min(y + FLineHeight, int(FRect.Bottom)));
    if (hr.Left >= hr.Right || hr.Top >= hr.Bottom) return;
    ExtTextOut(Canvas->Handle(), x, y, ETO_OPAQUE | ETO_CLIPPED, &hr, nullptr, 0);
    // Tabs and breaks are room, not letters: the letters between them are drawn
    // where each run of them stands.
    const auto isGap = [&](int i) { return FText.at(i) == QLatin1Char('\t') || IsLineBreak(FText.at(i)); };
    for (int a = From; a < To;) {
        if (isGap(a)) {
            ++a;
            continue;
        }
        int b = a;
        while (b < To && !isGap(b))
            ++b;
        ExtTextOut(Canvas->Handle(), place(a, b).first, y, ETO_CLIPPED, &hr, FText.constData() + a, b - a);
        a = b;
    }
}
} // namespace

void HighlightTextRanges(TCanvas* Canvas, const TRect& Rect, int DX, int DY, const String& CellText,
                         TAlignment Alignment, TTextLayout Layout, bool WordWrap,
                         const std::vector<std::pair<int, int>>& Ranges, TColor Background, TColor FontColor,
                         int LeftMarg, int RightMarg, bool EndEllipsis, bool RightToLeftReading,
                         bool MirroredLines) {
    if (Ranges.empty() || CellText.isEmpty()) return;
    CellTextPlaces places(Canvas->Handle(), Rect, CellText, Alignment, WordWrap, EndEllipsis);
    places.MeasureCharacters();
    places.PlaceMargins(DX, LeftMarg, RightMarg, MirroredLines);
    places.BreakLines();
    places.PlaceVertically(DY, Layout);
    // Right-to-left letters run from the right end of their line. The ellipsis closes the line
    // at the end its reading order gives it: at the left for right-to-left reading, which a text
    // that starts with a right-to-left letter takes on its own.
    const bool rtl = TextReadingDirection(CellText, 0) == 1;
    const bool ellipsisLeft = rtl || RightToLeftReading;

    const TColor oldBrush = Canvas->Brush()->Color();
    const TColor oldFont = Canvas->Font()->Color();
    TryFinally(
        [&] {
            Canvas->Brush()->SetColor(Background);
            Canvas->Font()->SetColor(FontColor);
            SetBkColor(Canvas->Handle(), COLORREF(ColorToRGB(Background)));
            SetTextColor(Canvas->Handle(), COLORREF(ColorToRGB(FontColor)));
            for (const auto& [first, last] : Ranges)
                places.LightRange(Canvas, first, last, rtl, ellipsisLeft);
        },
        [&] {
            Canvas->Brush()->SetColor(oldBrush);
            Canvas->Font()->SetColor(oldFont);
        });
}

std::vector<std::pair<int, int>> TextMatchRanges(const String& CellText, const String& SearchText,
                                                 bool CaseInsensitive) {
    std::vector<std::pair<int, int>> hits;
    if (SearchText.isEmpty() || CellText.isEmpty()) return hits;
    const String hay = CaseInsensitive ? LocaleUpperCase(CellText) : CellText;
    const String needle = CaseInsensitive ? LocaleUpperCase(SearchText) : SearchText;
    for (qsizetype p = hay.indexOf(needle); p >= 0; p = hay.indexOf(needle, p + 1))
        hits.emplace_back(int(p), int(p + needle.size()));
    return hits;
}

void HighlightTextMatches(TCanvas* Canvas, const TRect& Rect, int DX, int DY, const String& CellText,
                          TAlignment Alignment, bool CenterVertically, bool WordWrap,
                          const String& SearchText, bool CaseInsensitive, TColor HighlightColor, int LeftMarg,
                          int RightMarg, bool EndEllipsis, bool RightToLeftReading, bool MirroredLines) {
    HighlightTextRanges(Canvas, Rect, DX, DY, CellText, Alignment, CenterVertically ? tlCenter : tlTop,
                        WordWrap, TextMatchRanges(CellText, SearchText, CaseInsensitive), HighlightColor,
                        clWindowText, LeftMarg, RightMarg, EndEllipsis, RightToLeftReading, MirroredLines);
}
