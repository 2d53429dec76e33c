// The data grid's fixed cells: dispatch of cells to their painters, the 3-D and theme decisions,
// the indicator column (row state, record numbers, record count, indicator title) and the
// titles (single- and multi-level, sort markers and indexes).

#include "lib/dbgrid/DBGridEh.h"

#include "lib/dbgrid/DBGridEhGrouping.h"
#include "lib/dbgrid/DBGridEhNavigator.h"
#include "lib/dbgrid/DBGridEhRes.h"
#include "lib/dbgrid/DBGridEhScrollBars.h"
#include "lib/dbgrid/DBGridEhSelection.h"
#include "lib/tools/ToolCtrlsEh.h"
#include "lib/toolscore/ToolCtrlsEhData.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/TryFinally.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Themes.h"
#include "platform/ui/WinGdi.h"

#include <QImage>
#include <QPainter>

#include <algorithm>

namespace {

// The canvas font, brush and pen a painter may change. Restoring them runs the canvas objects'
// change handlers, which may raise: callers restore in a finally (TryFinally), not a destructor.
struct SavedCanvasState {
    // Restore writes the saved values back into this canvas; the struct never deletes it.
    TCanvas* Canvas;
    // The font is a separate copy because painters change the canvas's font object in place. The
    // brush and pen parts are plain values.
    TFont Font;
    TColor Brush;
    TBrushStyle BrushStyle;
    TColor Pen;
    // The state is captured when the struct is built, so it must exist before any painter runs.
    // DrawCell builds it ahead of its TryFinally.
    explicit SavedCanvasState(TCanvas* c)
        : Canvas(c), Brush(c->Brush()->Color()), BrushStyle(c->Brush()->Style()), Pen(c->Pen()->Color()) {
        Font.Assign(c->Font());
    }
    // Only the font, the brush colour and style, and the pen colour come back. Any other pen
    // setting a painter changes carries over to the next cell.
    void Restore() {
        Canvas->Font()->Assign(&Font);
        Canvas->Brush()->SetColor(Brush);
        Canvas->Brush()->SetStyle(BrushStyle);
        Canvas->Pen()->SetColor(Pen);
    }
};

// The right-pointing arrow of the current row, as nine lines from its top-left corner; each
// line ends before its second point.
std::vector<TPoint> ArrowLines() {
    // Each pair of points is one line. The first five pairs are rows 0 to 4, running from x 0 up
    // to x i+1. For example, i=0 gives (0,0)-(1,0), a single pixel. i=4 gives (0,4)-(5,4), five
    // pixels, the widest row.
    std::vector<TPoint> p;
    for (int i = 0; i <= 4; ++i)
        p.insert(p.end(), {TPoint{0, i}, TPoint{i + 1, i}});
    // Rows 5 to 7 narrow to 4, 3 and 2 pixels. The last pair runs down from (0,8) to (0,9). With
    // the end point left out, it leaves only (0,8), the arrow's tip row.
    p.insert(p.end(), {TPoint{0, 5}, TPoint{4, 5}, TPoint{0, 6}, TPoint{3, 6}, TPoint{0, 7}, TPoint{2, 7},
                       TPoint{0, 8}, TPoint{0, 9}});
    return p;
}

// The indicator pictures: 7 x 10, room for the arrow (5 x 9 from row 1) and the other signs.
constexpr int IndicatorImageWidth = 7;
// Every picture and the image list itself take these two sizes. Glyph lambdas must plot only x 0
// to 6 and y 0 to 9.
constexpr int IndicatorImageHeight = 10;
// The key colour of the white arrow's picture (the other pictures are keyed on white).
constexpr TColor WhiteArrowKey = TColor(0x808000);

// ColorToRGB first turns system colours into real RGB values. The COLORREF is then split into red,
// green and blue for Qt.
QColor KeyColor(TColor C) {
    const COLORREF v = COLORREF(ColorToRGB(C));
    return QColor(GetRValue(v), GetGValue(v), GetBValue(v));
}

// A picture of the list's size on Key, with the pixels Ink plots in C.
template <class F> TBitmap* IndicatorPicture(TBitmap& Bmp, TColor Key, TColor C, F Ink) {
    // Bmp is reused and its pointer is returned. Each result must be consumed, as
    // BuildIndicatorImageList does with AddMasked, before the next call overwrites it.
    QImage img(IndicatorImageWidth, IndicatorImageHeight, QImage::Format_RGB32);
    img.fill(KeyColor(Key));
    const QRgb ink = KeyColor(C).rgb();
    // Ink receives a plotting function and calls it once per pixel of its glyph. Each call colours
    // that pixel with C over the key-filled picture.
    Ink([&](int x, int y) { img.setPixel(x, y, ink); });
    Bmp.SetImage(img);
    return &Bmp;
}

// The arrow's pixels, where the themed painter puts them: one row below the picture's top.
template <class P> void PlotArrow(P Plot) {
    // Pairs on the same row become horizontal runs; other pairs become vertical runs. Both leave
    // out the end point and sit one row lower. For example, (0,2)-(3,2) plots (0,3), (1,3) and
    // (2,3). So the arrow fills rows 1 to 9 of the 10-row picture.
    const std::vector<TPoint> lines = ArrowLines();
    // The guard stops at the last complete pair, so an odd point count cannot read past the end.
    for (size_t k = 0; k + 1 < lines.size(); k += 2) {
        const TPoint a = lines[k], b = lines[k + 1];
        if (a.Y == b.Y)
            for (int x = a.X; x < b.X; ++x)
                Plot(x, a.Y + 1);
        else
            for (int y = a.Y; y < b.Y; ++y)
                Plot(a.X, y + 1);
    }
}

// The order of the AddMasked calls fixes indexes 0 to 5. DrawIndicatorImage's table and
// AddSearchArrowImage, which reads index 5 and needs six images, depend on that order. The caller
// owns the new list.
TImageList* BuildIndicatorImageList() {
    auto* l = new TImageList();
    l->SetSize(IndicatorImageWidth, IndicatorImageHeight);
    // With masking on, the colour given to each AddMasked call becomes transparent in that
    // picture.
    l->SetMasked(true);
    TBitmap bmp;
    // 0: the current row's arrow.
    l->AddMasked(IndicatorPicture(bmp, clWhite, clBlack, [](auto Plot) { PlotArrow(Plot); }), clWhite);
    // 1: an I-beam, the row is being edited.
    l->AddMasked(IndicatorPicture(bmp, clWhite, clBlack,
                                  [](auto Plot) {
                                      // The serifs sit at x 1, 2, 4 and 5 on rows 1 and 9. The
                                      // stem runs down x 3 over rows 2 to 8.
                                      for (int x : {1, 2, 4, 5}) {
                                          Plot(x, 1);
                                          Plot(x, 9);
                                      }
                                      for (int y = 2; y <= 8; ++y)
                                          Plot(3, y);
                                  }),
                 clWhite);
    // 2: an asterisk, the row is being inserted.
    l->AddMasked(IndicatorPicture(bmp, clWhite, clBlack,
                                  [](auto Plot) {
                                      // There are four five-pixel strokes through the centre
                                      // (3,5): horizontal, vertical and both diagonals. They reach
                                      // x 1 to 5 and y 3 to 7. The centre pixel is plotted four
                                      // times, which changes nothing.
                                      for (int d = -2; d <= 2; ++d) {
                                          Plot(3 + d, 5);
                                          Plot(3, 5 + d);
                                          Plot(3 + d, 5 + d);
                                          Plot(3 + d, 5 - d);
                                      }
                                  }),
                 clWhite);
    // 3: a dot, a selected row.
    l->AddMasked(IndicatorPicture(bmp, clWhite, clBlack,
                                  [](auto Plot) {
                                      // A 3 x 3 square at x 2 to 4, y 4 to 6, near the middle of
                                      // the picture.
                                      for (int y = 4; y <= 6; ++y)
                                          for (int x = 2; x <= 4; ++x)
                                              Plot(x, y);
                                  }),
                 clWhite);
    // 4: the arrow with a dot, the current row is selected.
    l->AddMasked(IndicatorPicture(bmp, clWhite, clBlack,
                                  [](auto Plot) {
                                      // A 2 x 2 square at x 5 to 6, y 8 to 9 is added to the
                                      // bottom-right corner, below the arrow's point.
                                      PlotArrow(Plot);
                                      for (int y = 8; y <= 9; ++y)
                                          for (int x = 5; x <= 6; ++x)
                                              Plot(x, y);
                                  }),
                 clWhite);
    // 5: the arrow in white, for the dark ground of a selected row.
    l->AddMasked(IndicatorPicture(bmp, WhiteArrowKey, clWhite, [](auto Plot) { PlotArrow(Plot); }),
                 WhiteArrowKey);
    // The list is handed back whole. IndicatorImageList then appends the search arrow as index 7.
    return l;
}

} // namespace

// The font is made on the first call and kept for the rest of the program. Its height is read from
// the sort-marker list only at that moment.
TFont* SortIndexFont() {
    static TFont* font = [] {
        auto* f = new TFont();
        f->SetName(QStringLiteral("Arial"));
        // A negative height sets the character height in pixels without internal leading. For
        // example, a marker list 8 pixels high gives -7, so the index digits stand one pixel
        // shorter than the marker.
        f->SetHeight(1 - SortMarkerImageList()->Height());
        return f;
    }();
    return font;
}

// Built once, on the first call. It holds the six drawn pictures plus the search arrow at index 6,
// which DrawIndicatorImage's unthemed table uses for kind 4.
TCustomImageList* IndicatorImageList() {
    static TImageList* list = [] {
        TImageList* l = BuildIndicatorImageList();
        AddSearchArrowImage(l);
        return l;
    }();
    return list;
}

// A list with fewer than six images is left alone. One with more has index 6 deleted first, so a
// repeated call replaces the search arrow rather than stacking copies.
void AddSearchArrowImage(TCustomImageList* List) {
    if (!List || List->Count() < 6) return;
    if (List->Count() > 6) List->Delete(6);
    // The white arrow, drawn on the search colour: white turns into the ground, the key colour
    // stays and is keyed out again when the picture is added.
    TImageList work;
    work.SetSize(List->Width(), List->Height());
    work.SetMasked(true);
    // If the search colour equals the key colour, a slightly different teal is used. Otherwise the
    // ground would be keyed out together with the key colour when the result is added.
    work.SetBkColor(ColorToRGB(InplaceSearchMatchColor) == ColorToRGB(WhiteArrowKey)
                        ? TColor(RGB(0, 127, 127))
                        : InplaceSearchMatchColor);
    QImage img(List->Width(), List->Height(), QImage::Format_RGB32);
    // The image is filled with the key colour first, so any pixel of picture 5 that does not cover
    // it ends up keyed out later.
    img.fill(KeyColor(WhiteArrowKey));
    {
        // The painter must be closed by the end of this block before img is handed to the bitmap.
        // A QPainter still active on a QImage must not be used with it elsewhere.
        QPainter p(&img);
        p.drawImage(0, 0, List->Image(5));
    }
    TBitmap white;
    white.SetImage(img);
    work.AddMasked(&white, clWhite);
    TBitmap rendered;
    work.GetBitmap(0, &rendered);
    // Added with the key colour as mask, only the arrow remains, now in the search colour. It
    // lands at index 6.
    List->AddMasked(&rendered, WhiteArrowKey);
}

// ---------------------------------------------------------------------------------------------
// Classification

void TCustomDBGridEh::GetCellType(int ACol, int ARow, TPoint& CellType, int& AreaCol, int& AreaRow) {
    // CellType.X is 0 for indicator columns and 1 for data columns. AreaCol counts from the start
    // of each part.
    if (ACol < IndicatorOffset()) {
        CellType.X = 0;
        AreaCol = ACol;
    } else {
        CellType.X = 1;
        AreaCol = ACol - IndicatorOffset();
    }
    // CellType.Y is 0 for titles, 1 for the filter row, 2 for data and 4 for footers; 3 is never
    // produced here. Footer rows lie past RowCount, so that test comes before the data test. For
    // example, with 2 title rows, 1 filter row, TopDataOffset 3 and RowCount 20: row 5 is (2, area
    // 2) and row 21 is (4, area 1).
    const int titles = GetTitleRowCount();
    if (ARow < titles) {
        CellType.Y = 0;
        AreaRow = ARow;
    } else if (ARow < titles + GetFilterRowCount()) {
        CellType.Y = 1;
        AreaRow = ARow - titles;
    } else if (ARow >= RowCount()) {
        CellType.Y = 4;
        AreaRow = ARow - RowCount();
    } else if (ARow >= TopDataOffset()) {
        CellType.Y = 2;
        AreaRow = ARow - TopDataOffset();
    } else {
        // Reached only for a row at or past titles plus filter rows but before TopDataOffset.
        throw Exception(QStringLiteral("Algorithm error in TCustomDBGridEh.GetCellType"));
    }
}

// dataCol and dataRow are negative in the indicator column and above the data rows. The filter row
// is taken to be the row just above the data, at dataRow -1.
bool TCustomDBGridEh::IsFixedStyleCell(const TGridCoord& Cell, TGridDrawState State) {
    const int dataCol = Cell.X - IndicatorOffset();
    const int dataRow = Cell.Y - TopDataOffset();
    const bool fixed = State.Contains(gdFixed);
    const bool footer = Cell.Y >= RowCount();
    // A shown filter cell is drawn flat; the rest of the filter row is header like the titles.
    if (dataRow == -1 && GetFilterRowCount() > 0 && FSTFilter->Location() == stflUnderTitleFilterEh) {
        TColumnEh* column = DataColumn(dataCol);
        if (dataCol >= 0 && column && column->STFilter()->Visible()) return false;
    }
    // Each remaining rule answers for one area: fixed headers with dghFixed3D, footers with
    // dghFooter3D, non-fixed data with dghData3D, and frozen data columns with dghFrozen3D.
    if (fixed && FOptionsEh.Contains(dghFixed3D) && (dataCol < 0 || dataRow < 0)) return true;
    if (FOptionsEh.Contains(dghFooter3D) && !fixed && FullFooterRowCount() >= 1 && footer) return true;
    if (FOptionsEh.Contains(dghData3D) && !fixed && !footer) return true;
    // The frozen rule covers only data cells in columns below FrozenColCount and rows before
    // RowCount, so frozen footer cells are excluded.
    return FOptionsEh.Contains(dghFrozen3D) && dataCol >= 0 && dataRow >= 0 && dataCol < FrozenColCount() &&
           Cell.Y < RowCount();
}

// The title row is checked before the indicator column, so the indicator's title cell follows the
// title settings. Filter cells and data cells are never themed here.
bool TCustomDBGridEh::IsFixedCellThemed(TPoint CellType) {
    if (!(IsCustomStyleActive() || ThemesInUse())) return false;
    if (CellType.Y == 0) return FTitleParams->GetActualFillStyle() == cfstThemedEh;
    if (CellType.X == 0) return FIndicatorParams->GetActualFillStyle() == cfstThemedEh;
    if (CellType.Y == 4) return FFooterParams->GetActualFillStyle() == cfstThemedEh;
    return false;
}

// Unlike IsFixedCellThemed, this asks ThemeServices directly and ignores a custom style.
bool TCustomDBGridEh::IsTitleThemed() {
    return FTitleParams->GetActualFillStyle() == cfstThemedEh && ThemeServices()->ThemesEnabled();
}

// A grid style, when set, decides everything, even when Highlight is false. Otherwise false means
// the colours were left alone, and true means AColor, and perhaps the font, were changed.
bool TCustomDBGridEh::GetHighlightedFixedCellColors(TFont* AFont, TColor& AColor, bool Highlight,
                                                    TPoint CellType) {
    if (FStyle) return FStyle->HighlightFixedCellColors(this, AFont, AColor, Highlight, CellType);
    if (!Highlight) return false;
    // Indicator cells (except Y 3) and the title and filter cells of data columns get a dark grey
    // tinted towards clHighlight with white text. Other cells use the focus colours, or clBtnFace
    // without focus. AFont may be null, in which case only AColor changes.
    if ((CellType.X == 0 && CellType.Y != 3) || (CellType.X == 1 && CellType.Y <= 1)) {
        AColor = InterpolateColor(TColor(RGB(64, 64, 64)), clHighlight, 63);
        if (AFont) AFont->SetColor(clWhite);
    } else if (IsFocusInside()) {
        AColor = clHighlight;
        if (AFont) AFont->SetColor(clHighlightText);
    } else {
        AColor = clBtnFace;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Dispatch

void TCustomDBGridEh::DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) {
    // Every cell is classified first, and the classification picks one painter below.
    TPoint cellType;
    int areaCol = 0, areaRow = 0;
    GetCellType(ACol, ARow, cellType, areaCol, areaRow);
    // The saved state is taken before any painting. The finally restores it, so the next cell
    // starts from the same font, brush and pen even when a painter raises.
    SavedCanvasState kept(Canvas());
    TryFinally(
        [&] {
            // DrawRowDetailStrip may raise cut's bottom to leave room for the record's detail
            // panel. ARect keeps the full cell.
            TRect cut = ARect;
            DrawRowDetailStrip(ACol, ARow, cut);
            // Only data cells outside the indicator column carry the strip's tree lines and group
            // indents.
            if (cut.Bottom < ARect.Bottom && cellType.X != 0 && cellType.Y == 2) {
                // The strip under the record's detail panel carries on what stands left of the panel:
                // the tree lines and the indents of the group levels.
                TRect strip(ARect.Left, cut.Bottom, ARect.Right, ARect.Bottom);
                // Tree lines belong to the first data column only.
                if (areaCol == 0 && IsTreeViewMode()) DrawTreeStripLines(areaRow, strip);
                // Group indents are drawn only in the column that is the first visible one, when
                // the extra first-column width is positive, and only for record nodes, not group
                // rows.
                if (GroupingShowsRows() && DataLink()->Active() && FExtraFirstColumnWidth > 0 &&
                    DataColumn(areaCol) == VisibleColumn(0))
                    if (TGroupDataTreeNodeEh* node = FlatNode(areaRow);
                        node && node->NodeType() == dntDataSetRecordEh)
                        DrawGroupLevelsIndent(ACol, ARow, true, cellType, strip, AState, node->Level(),
                                              areaCol, areaRow);
            }
            // Row panel mode sends every non-indicator cell to its own painters. Title and filter
            // rows both go to the title painter, and the indicator column stays on the path below.
            if (cellType.X != 0 && RowPanelMode()) {
                if (cellType.Y == 4)
                    DrawRowPanelFooterCell(ACol, ARow, cellType, AState, cut, areaCol, areaRow);
                else if (cellType.Y == 2)
                    DrawRowPanelDataCell(ACol, ARow, cellType, AState, cut, areaCol, areaRow);
                else
                    DrawRowPanelTitleCell(ACol, ARow, cellType, AState, cut, areaCol, areaRow);
                // This return leaves only the lambda; the finally still restores the canvas.
                return;
            }
            // The indicator and data painters get the strip-reduced rect. Footers and titles get
            // the full cell.
            if (cellType.X == 0) {
                DrawIndicatorCell(ACol, ARow, cellType, AState, cut, areaCol, areaRow);
            } else if (cellType.Y == 4) {
                // The grand-total group footers come first in the footer area.
                if (!DrawGroupGrandTotalCell(ACol, ARow, AState, ARect, areaCol, areaRow))
                    DrawGridFooterCell(ACol, ARow, cellType, AState, ARect, areaCol, areaRow);
            } else if (cellType.Y == 2) {
                // The grouping painter gets the first chance. When it returns false, the plain
                // data painter draws the cell.
                TRect r = cut;
                if (!DrawGroupingDataCell(ACol, ARow, cellType, AState, r, areaCol, areaRow))
                    DrawGridDataCell(ACol, ARow, cellType, AState, r, areaCol, areaRow);
            } else {
                DrawTitleCell(ACol, ARow, cellType, AState, ARect, areaCol, areaRow);
            }
        },
        [&] { kept.Restore(); });
}

// ---------------------------------------------------------------------------------------------
// Indicator

String TCustomDBGridEh::RecNoText(int RecNo, bool Current) {
    // Numbers below 1 are blank.
    if (RecNo < 1) return String();
    // Positive step 10: 10 and 20 show numbers, 5 and 15 a dash (remainder equals step/2), others
    // a dot. An odd step such as 5 shows only dots between numbers. A negative step shows numbers
    // only at 1, the last record and the current row. Record 1, the last record and the current
    // row always show their number.
    int step = FIndicatorParams->RecNoShowStep();
    // A step of 0 would divide by zero below; it shows every number like a step of 1.
    if (step == 0) step = 1;
    // With an inactive link the count is 0, which RecNo, being at least 1 here, never equals.
    const int count = DataLink()->Active() ? DataLink()->DataSet()->RecordCount() : 0;
    if ((step > 0 && RecNo % step == 0) || RecNo == 1 || RecNo == count || Current)
        return QString::number(RecNo);
    if (step % 2 != 0) return QStringLiteral("·");
    return RecNo % step == step / 2 ? QStringLiteral("-") : QStringLiteral("·");
}

// Kinds are 0 browsing, 1 selected, 2 editing, 3 inserting and 4 searching, as
// DrawIndicatorRowCell picks them. Any other kind draws nothing on either path.
void TCustomDBGridEh::DrawIndicatorImage(int, int, const TRect& ARect, int XOffset, int YOffset, int Kind) {
    TCanvas* c = Canvas();
    TCustomImageList* list = IndicatorImageList();
    if (!ThemesInUse()) {
        // Browsing, selected, editing, inserting, searching.
        static const int Image[] = {0, 5, 1, 2, 6};
        if (Kind < 0 || Kind > 4) return;
        // The picture is centred in the rect and then moved by the offsets. For example, a rect
        // from 0 to 11 and a 7-pixel picture give x 2 plus XOffset.
        list->Draw(c, (ARect.Left + ARect.Right - list->Width()) / 2 + XOffset,
                   (ARect.Top + ARect.Bottom - list->Height()) / 2 + YOffset, Image[Kind]);
        return;
    }
    switch (Kind) {
    case 0:
    case 1:
    case 4: {
        // The themed arrow is drawn as lines one row lower, matching where PlotArrow puts the
        // list's arrow.
        const TPoint origin{(ARect.Left + ARect.Right - list->Width()) / 2 + XOffset,
                            (ARect.Top + ARect.Bottom - list->Height()) / 2 + YOffset + 1};
        // Each line shades from the light to the dark colour. The search arrow is flat in the
        // search colour, and the selected arrow is white for the dark ground.
        TColor light = cl3DDkShadow;
        TColor dark = MixColorsPercent(cl3DDkShadow, clBlack, 30);
        if (Kind == 1) {
            light = clWhite;
            dark = MixColorsPercent(clWhite, clBlack, 7);
        } else if (Kind == 4) {
            light = dark = InplaceSearchMatchColor;
        }
        PaintGradientLines(c, origin, ArrowLines(), light, dark);
        return;
    }
    case 2:
    case 3: {
        // The pencil and the insert sign of the shared button pictures, one pixel low.
        TImageList* res = DBGridEhRes()->IMList10;
        res->Draw(c, (ARect.Left + ARect.Right - res->Width()) / 2,
                  (ARect.Top + ARect.Bottom - res->Height()) / 2 + 1, Kind == 2 ? 6 : 4);
        return;
    }
    default:
        return;
    }
}

// Without themes, image 2 of the sort-marker list is used. With themes, a downward triangle is
// drawn.
void TCustomDBGridEh::DrawIndicatorDropDownSign(int, int, bool Highlighted, const TRect& ARect) {
    if (!ThemesInUse()) {
        TCustomImageList* list = SortMarkerImageList();
        list->Draw(Canvas(), (ARect.Left + ARect.Right - list->Width()) / 2,
                   (ARect.Top + ARect.Bottom - list->Height()) / 2, 2);
        return;
    }
    // A rect shorter than 7 pixels gets no themed sign.
    if (ARect.Height() < 7) return;
    // The 7-pixel box is centred and moved one pixel right.
    const TPoint origin{(ARect.Left + ARect.Right - 7) / 2 + 1, (ARect.Top + ARect.Bottom - 7) / 2};
    std::vector<TPoint> pts;
    // Rows 0 to 3 run from x i to 7-i; with the end left out they are 7, 5, 3 and 1 pixels wide.
    for (int i = 0; i <= 3; ++i)
        pts.insert(pts.end(), {TPoint{i, i}, TPoint{7 - i, i}});
    const TColor light = Highlighted ? clWhite : cl3DDkShadow;
    const TColor dark = MixColorsPercent(light, clBlack, Highlighted ? 7 : 30);
    PaintGradientLines(Canvas(), origin, pts, light, dark);
}

// A funnel: rows narrowing 5, 3 and then 1 pixel wide over a one-pixel stem, centred in a 6-pixel
// box.
void TCustomDBGridEh::DrawFilterGlyph(const TRect& ARect, bool Highlighted) {
    const TPoint origin{(ARect.Left + ARect.Right - 6) / 2 + 1, (ARect.Top + ARect.Bottom - 6) / 2};
    const std::vector<TPoint> pts{{0, 0}, {5, 0}, {1, 1}, {4, 1}, {2, 2}, {3, 2},
                                  {2, 3}, {3, 3}, {2, 4}, {3, 4}, {3, 5}, {3, 5}};
    // The colours follow the grid's dark line colour, or white when highlighted.
    const TColor darkLine = GridLineColors()->GetDarkColor();
    if (Highlighted)
        PaintGradientLines(Canvas(), origin, pts, clWhite, MixColorsPercent(clWhite, darkLine, 7));
    else
        PaintGradientLines(Canvas(), origin, pts, darkLine, MixColorsPercent(darkLine, clBlack, 30));
}

// What the parts of an indicator cell's painting share.
struct TCustomDBGridEh::TIndicatorPaintEh {
    // Drawn with the inner rect leaves the cell's 3-D edges intact.
    TRect Inner; // what the cell shows stays inside its raised edges
    TDBGirdDrawFixedStateEh State;
    // The3D and Themed come from the cell checks. All is true while everything is selected.
    bool The3D = false, Themed = false, All = false;
    bool ShowRecNo = false, ShowArrow = false;
    // ImageW is the width kept at Inner's right for the arrow: 11, or 9 when numbers are also
    // shown. ImageShift is the arrow's x offset, 1, or 0 in that case.
    int ImageW = 0, ImageShift = 1;
};

// FillColor is read from the canvas brush, so callers set the brush colour before calling.
// P.State.Selected, set by the row painter, drives the themed selected look.
void TCustomDBGridEh::DrawIndicatorBackground(TGridDrawState AState, const TRect& ARect,
                                              TIndicatorPaintEh& P) {
    TDBGridEhStyle& style = PaintStyle();
    P.State.FillColor = Canvas()->Brush()->Color();
    if (P.Themed) {
        TRect fill = P.Inner;
        TRect clip;
        // Except for the split-button element, the fill is clipped to the cell and widened by the
        // style, so theme borders fall outside the cell.
        if (style.ThemeTitleFillElement() != gtfeSplitButtonEh) {
            clip = ARect;
            style.GetThemeTitleFillRect(fill, true, true);
        }
        DrawThemedCellBackground(1, fill, clDefault, false, P.The3D, clip, P.State.Selected, false);
    } else {
        TRect inner;
        // The inner rect the style returns is not used; P.Inner was worked out before.
        style.DrawFixedCellBackground(this, Canvas(), P.State, AState, inner, true, ARect);
    }
}

void TCustomDBGridEh::DrawIndicatorTitleCell(int ACol, int ARow, TPoint CellType, TGridDrawState AState,
                                             const TRect& ARect, TIndicatorPaintEh& P) {
    TCanvas* c = Canvas();
    TDBGridEhStyle& style = PaintStyle();
    c->Brush()->SetColor(FTitleParams->Color());
    bool signHighlight = false;
    // When everything is selected, the title cell is highlighted too. The sign follows whether a
    // highlight colour was really applied.
    if (P.All) {
        TColor back = c->Brush()->Color();
        signHighlight = GetHighlightedFixedCellColors(c->Font(), back, true, CellType);
        c->Brush()->SetColor(back);
    }
    // The cell looks pressed only while the indicator title is down and the mouse is pressed.
    const bool pressed = FIndicatorTitle->Down() && FPressed;
    TDBGirdDrawFixedStateEh& state = P.State;
    state.Pressed = pressed;
    state.FillStyle = FTitleParams->GetActualFillStyle();
    state.HorzBorderInFillStyle = state.VertBorderInFillStyle = FTitleParams->BorderInFillStyle();
    // Without a stored second colour the state keeps its default gradient start.
    if (FTitleParams->SecondColorStored()) state.StartGradientColor = FTitleParams->SecondColor();
    state.FillColor = c->Brush()->Color();
    if (P.Themed) {
        TRect fill = ARect;
        TRect clip;
        if (style.ThemeTitleFillElement() != gtfeSplitButtonEh) {
            clip = ARect;
            style.GetThemeTitleFillRect(fill, true, !FTitleParams->BorderInFillStyle());
        }
        DrawThemedCellBackground(1, fill, clDefault, false, P.The3D, clip, P.All, pressed);
    } else {
        TRect inner;
        style.DrawFixedCellBackground(this, c, state, AState, inner, true, ARect);
    }
    if (FIndicatorTitle->ShowDropDownSign()) {
        // Pressing moves the drop-down sign 2 pixels right and down within a 12-pixel strip at the
        // right.
        const int p = pressed ? 1 : 0;
        DrawIndicatorDropDownSign(
            ACol, ARow, signHighlight,
            TRect(ARect.Right - 12 + 2 * p, ARect.Top + 2 * p, ARect.Right, ARect.Bottom));
    }
}

void TCustomDBGridEh::DrawIndicatorRowCell(int ACol, int ARow, TPoint CellType, TGridDrawState AState,
                                           const TRect& ARect, int AreaRow, TIndicatorPaintEh& P) {
    TCanvas* c = Canvas();
    const TRect& inner = P.Inner;
    int recNo = 0;
    bool current = false;
    bool selected = false;
    bool groupRow = false; // a group row or group footer: no record, no number, no check box
    // Rows past the full data rows, partly shown or empty, get no record, no number and no arrow.
    if (AreaRow < FullDataRowCount()) {
        // The queries up to the closing brace run inside read's scope for AreaRow.
        // CurInstantReadNode and IsIndicatorRowSelected rely on it.
        InstantReadScope read(this, AreaRow);
        recNo = DataRowToRecNo(AreaRow);
        current = IsDataRowCurrent(AreaRow);
        selected = IsIndicatorRowSelected();
        if (GroupingShowsRows())
            if (TGroupDataTreeNodeEh* node = CurInstantReadNode())
                groupRow = node->NodeType() != dntDataSetRecordEh;
    }
    c->Font()->Assign(Font());
    // Under themes the current row's indicator is darkened by 10 % towards black.
    if (current && ThemesInUse()) c->Brush()->SetColor(MixColorsPercent(c->Brush()->Color(), clBlack, 10));
    if (selected) {
        TColor back = c->Brush()->Color();
        GetHighlightedFixedCellColors(c->Font(), back, true, CellType);
        c->Brush()->SetColor(back);
        // The selected flag is kept in the state so the background is drawn as selected.
        P.State.Selected = true;
    }
    DrawIndicatorBackground(AState, ARect, P);
    TDataSet* ds = DataLink()->DataSet();
    if (P.ShowArrow && current) {
        // The sign is chosen in order: editing, inserting, selected, searching, and the plain
        // arrow last.
        int kind = 0;
        if (ds->State() == dsEdit)
            kind = 2;
        else if (ds->State() == dsInsert)
            kind = 3;
        else if (selected)
            kind = 1;
        else if (InplaceSearching())
            kind = 4;
        // The arrow fills the rightmost ImageW pixels of the inner rect.
        DrawIndicatorImage(ACol, ARow, TRect(inner.Right - P.ImageW, inner.Top, inner.Right, inner.Bottom),
                           P.ImageShift, 0, kind);
    }
    // The row painted as current is remembered whether or not it shows an arrow: a scroll
    // repaints it.
    if (current) FSelRow = TopDataOffset() + AreaRow;
    // Check boxes take the FRowselCheckboxesWidth just left of the arrow's area. Group rows get
    // none.
    if (FIndicatorOptions.Contains(gioShowRowselCheckboxesEh) && !groupRow) {
        // The row's check box, left of the arrow; hot while the mouse is over it.
        const TRect area(inner.Right - P.ImageW - FRowselCheckboxesWidth, inner.Top, inner.Right - P.ImageW,
                         inner.Bottom);
        TRect box;
        AlignCheckBoxRect(area, 2, 1, box);
        TRect wide = box;
        wide.Inflate(GridLineWidth(), GridLineWidth());
        // The box counts as hot only while this cell is the hot-tracked one and the mouse is
        // inside the box, widened by the grid-line width on each side.
        const bool hot = HotTrackCell() == TGridCoord{ACol, ARow} && IsMouseInRect(wide);
        PaintStyledButton(c, box, true, hot, false, Flat(), bcsCheckboxEh,
                          selected ? cbChecked : cbUnchecked);
    }
    if (P.ShowRecNo) {
        // A row being inserted and group rows show an empty number. The text uses a font one size
        // smaller and a clear brush, so the background stays.
        const bool inserting = current && ds->State() == dsInsert;
        const String text = inserting || groupRow ? String() : RecNoText(recNo, current);
        c->Font()->SetSize(Font()->Size() - 1);
        c->Brush()->SetStyle(bsClear);
        PaintTextInRect(
            c, TRect(inner.Left, inner.Top, inner.Right - FRowselCheckboxesWidth - P.ImageW, inner.Bottom),
            false, 0, 0, text, taCenter, tlCenter, false, false, 0, 0, false);
        c->Brush()->SetStyle(bsSolid);
    }
}

void TCustomDBGridEh::DrawIndicatorCell(int ACol, int ARow, TPoint CellType, TGridDrawState AState,
                                        const TRect& ARect, int /*AreaCol*/, int AreaRow) {
    TCanvas* c = Canvas();
    // The brush is set before DrawIndicatorBackground reads it as the fill colour.
    c->Brush()->SetColor(FIndicatorParams->Color());
    TIndicatorPaintEh p;
    p.The3D = IsFixedStyleCell(TGridCoord{ACol, ARow}, AState);
    p.Themed = IsFixedCellThemed(CellType);
    p.Inner = ARect;
    // Flat or gradient cells lose only their left and top pixel; raised cells lose one pixel on
    // every side. For example, (0,20,12,38) becomes (1,21,12,38) flat, or (1,21,11,37) raised.
    if (p.The3D && !p.Themed) {
        if (Flat() || FIndicatorParams->GetActualFillStyle() == cfstGradientEh) {
            p.Inner.Left += 1;
            p.Inner.Top += 1;
        } else {
            p.Inner.Inflate(-1, -1);
        }
    }
    p.ShowRecNo = FOptionsEh.Contains(dghShowRecNo) || FIndicatorOptions.Contains(gioShowRecNoEh);
    p.ShowArrow = FOptions.Contains(dgIndicator) && FIndicatorOptions.Contains(gioShowRowIndicatorEh);
    // Sharing the column with record numbers narrows the arrow's area by 2 and drops its one-pixel
    // shift.
    p.ImageW = p.ShowArrow ? 11 : 0;
    if (p.ShowRecNo && p.ImageW > 0) {
        p.ImageW -= 2;
        p.ImageShift = 0;
    }
    // Selecting everything takes in the whole indicator column.
    p.All = Selection()->SelectionType() == gstAll;
    TDBGirdDrawFixedStateEh& state = p.State;
    state.Selected = p.All;
    state.The3DRect = p.The3D;
    state.FillStyle = FIndicatorParams->GetActualFillStyle();
    // Themes drawn over the grid lines apply only with the split-button fill element.
    state.DrawByThemesOverLines = p.Themed && PaintStyle().ThemeTitleFillElement() == gtfeSplitButtonEh;
    state.FontColor = FTitleParams->Font()->Color();
    state.HorzLineColor = FIndicatorParams->GetHorzLineColor();
    state.VertLineColor = FIndicatorParams->GetVertLineColor();

    // Title cells and data rows of an active link have their own painters. Everything else falls
    // through to the plain background.
    if (CellType.Y == 0) {
        DrawIndicatorTitleCell(ACol, ARow, CellType, AState, ARect, p);
        return;
    }
    if (CellType.Y == 2 && DataLink()->Active()) {
        DrawIndicatorRowCell(ACol, ARow, CellType, AState, ARect, AreaRow, p);
        return;
    }

    // Filter row, footer rows, or data rows without an active link.
    if (p.All) {
        TColor back = c->Brush()->Color();
        GetHighlightedFixedCellColors(c->Font(), back, true, CellType);
        c->Brush()->SetColor(back);
    }
    DrawIndicatorBackground(AState, ARect, p);
    // The record count stands in the first footer row unless the scroll bar's panel shows it.
    TDBGridEhScrollBarPanel* extra = FHorzScrollBar->ExtraPanel();
    const bool countInPanel = extra->Visible() && extra->VisibleItems().Contains(gsbiRecordsInfoEh);
    if (CellType.Y == 4 && AreaRow == 0 && p.ShowRecNo && !countInPanel && DataLink()->Active()) {
        TDataSet* ds = DataLink()->DataSet();
        const int count = ds->RecordCount();
        // No records, or a record being inserted, leave the count blank.
        const String text = count < 1 || ds->State() == dsInsert ? String() : QString::number(count);
        // The colour is read before the font is reset, so a highlight colour set above survives
        // the Assign.
        const TColor fontColor = p.All ? c->Font()->Color() : Font()->Color();
        c->Font()->Assign(Font());
        c->Font()->SetColor(fontColor);
        c->Font()->SetSize(Font()->Size() - 1);
        c->Brush()->SetStyle(bsClear);
        PaintTextInRect(c, TRect(p.Inner.Left, p.Inner.Top, p.Inner.Right - p.ImageW, p.Inner.Bottom), false,
                        0, 0, text, taCenter, tlCenter, false, false, 0, 0, false);
        c->Brush()->SetStyle(bsSolid);
    }
}

// The result depends on the instant-read node, so this is called inside an InstantReadScope, as
// DrawIndicatorRowCell does.
bool TCustomDBGridEh::IsIndicatorRowSelected() {
    if (!FOptions.Contains(dgMultiSelect) || !DataLink()->Active()) return false;
    const TDBGridEhSelectionType type = Selection()->SelectionType();
    // Group rows and group footers hold no record: only selecting everything takes them in.
    if (GroupingShowsRows())
        if (TGroupDataTreeNodeEh* node = CurInstantReadNode(); node && node->NodeType() != dntDataSetRecordEh)
            return type == gstAll;
    if (type == gstAll) return true;
    // Otherwise only bookmark selection counts, and only when the current row is among the
    // selected rows.
    return type == gstRecordBookmarks && SelectedRows()->CurrentRowSelected();
}

// ---------------------------------------------------------------------------------------------
// Titles

bool TCustomDBGridEh::IsUseMultiTitle() {
    // The row panel draws its own titles, one per panel cell.
    return FTitleParams->MultiTitle() && !RowPanelMode();
}

// The rect runs from the fixed boundary to the grid boundary, as high as row 0 only.
TRect TCustomDBGridEh::TitleSpanRect() {
    TGridDrawInfoEh di;
    CalcDrawInfo(di);
    return TRect(di.Horz.FixedBoundary, 0, di.Horz.GridBoundary, RowHeights(0));
}

// Gradients need the gradient fill style and, without themes, a style that allows them in the
// classic look.
bool TCustomDBGridEh::IsTitleGradientAllowed() {
    return FTitleParams->GetActualFillStyle() == cfstGradientEh &&
           (ThemesInUse() || PaintStyle().GradientEnabledInClassicTheme());
}

void TCustomDBGridEh::DrawTitleCell(int ACol, int ARow, TPoint CellType, TGridDrawState AState,
                                    const TRect& ARect, int AreaCol, int /*AreaRow*/) {
    TCanvas* c = Canvas();
    TDBGridEhStyle& style = PaintStyle();
    TColumnEh* column = DataColumn(AreaCol);
    const bool the3D = IsFixedStyleCell(TGridCoord{ACol, ARow}, AState);
    const bool themed = IsFixedCellThemed(CellType);
    const bool overLines = themed && style.ThemeTitleFillElement() == gtfeSplitButtonEh;
    // A cell with no column is filled with the title colour and nothing else.
    if (!column) {
        c->Brush()->SetColor(FTitleParams->Color());
        c->FillRect(ARect);
        return;
    }
    TColor backColor = column->Title()->Color();

    // Filter row cells: the themed background goes under the filter cell, and the unthemed 3-D
    // edges go over it, lit as DrawSTFilterCell reports.
    if (CellType.Y == 1) {
        if (the3D && themed) {
            TRect fill = ARect;
            TRect clip = overLines ? TRect() : ARect;
            style.GetThemeTitleFillRect(fill, true, true);
            DrawThemedCellBackground(1, fill, clDefault, false, true, clip,
                                     IsCellSelected(ACol, ARow, TBookmark(), AreaCol), false);
        }
        bool highlighted = false;
        DrawSTFilterCell(ACol, ARow, highlighted, AState, ARect, CellType, 0, AreaCol);
        if (the3D && !themed) {
            c->Brush()->SetColor(backColor);
            DrawButtonEdges(c, ARect, Flat(), true, true, highlighted, Flat() && !ThemesInUse());
        }
        return;
    }

    // A title is drawn pressed only for the pressed column while the grid is in its normal state.
    const bool down = FPressedDataCol == AreaCol && FPressed && FDBGridEhState == dgsNormal;
    const bool multi = IsUseMultiTitle();
    // Multi-level titles use the leaf only when AreaCol falls within the leaf array.
    THeadTreeNode* leaf = multi && AreaCol < int(FLeafFieldArr.size()) ? LeafOf(column) : nullptr;
    TRect cell = ARect;
    // The vertical line stops at the leaf's own height, so the bands above draw their own lines.
    // The last column skips it unless widths auto-fit without grid boundaries.
    if (leaf && FTitleParams->VertLines() && !FTitleParams->BorderInFillStyle()) {
        const bool lastVisible = ACol == ColCount() - 1;
        if (!lastVisible || (AutoFitColWidthsEh() && !GridLineParams()->GridBoundaries())) {
            c->Pen()->SetColor(FTitleParams->GetVertLineColor());
            c->MoveTo(cell.Right - 1, cell.Bottom - 1);
            c->LineTo(cell.Right - 1, cell.Bottom - leaf->Height - 1);
            cell.Right -= 1;
        }
    }
    // With a leaf, the text starts at the leaf's band and shows the leaf's text, not the column
    // caption.
    TRect textRect = cell;
    String caption = column->Title()->Caption();
    if (leaf) {
        textRect.Top = cell.Bottom - leaf->Height + 1;
        caption = leaf->Text;
    }
    // A title image replaces the caption.
    if (FTitleParams->Images() && column->Title()->ImageIndex() != -1) caption.clear();

    // The program may change the title's colours and marker, before and after the canvas takes
    // the title's font. Either call may also take the column away (freed, moved, the columns
    // made again): the title is then left to the next frame, painted over the new columns.
    TSortMarkerEh sortMarker = column->Title()->SortMarker();
    // The serial tells a column put in the same slot apart from the one being painted.
    const uint64_t serial = column->Serial();
    auto gone = [&] {
        const TColumnEh* now = DataColumn(AreaCol);
        return !now || now->Serial() != serial;
    };
    // The handler runs twice: once before the title font is applied, and once after, so it can
    // also change that font.
    if (column->Field() && OnGetBtnParams) {
        OnGetBtnParams(this, column, c->Font(), backColor, sortMarker, down);
        if (gone()) return;
    }
    c->Font()->Assign(column->Title()->Font());
    if (column->Field() && OnGetBtnParams) {
        OnGetBtnParams(this, column, c->Font(), backColor, sortMarker, down);
        if (gone()) return;
    }
    // A title shows its column's selection (selected columns, or everything).
    const bool selected = DataLink()->Active() && IsCellSelected(ACol, ARow, TBookmark(), AreaCol);
    const bool highlight = GetHighlightedFixedCellColors(c->Font(), backColor, selected, CellType);

    TDBGirdDrawTitleStateEh title;
    title.Down = down;
    title.Highlight = highlight;
    title.The3DRect = the3D;
    title.DrawByThemes = themed;
    title.DrawByThemesOverLines = overLines;
    title.Caption = caption;
    title.BackColor = backColor;
    title.DrawFilterButton = TitleFilterButtonShown(column, AState);
    title.CellMultiSelected = selected;
    title.SortMarker = sortMarker;
    title.DrawSortIndex = true;
    title.FontCharset = c->Font()->Charset();
    title.FontColor = c->Font()->Color();
    title.FontHeight = c->Font()->Height();
    title.FontName = c->Font()->Name();
    title.FontStyle = c->Font()->Style();
    title.MultyTitle = multi;
    // Text wraps for multi-level titles or when the title row has a set height or line count.
    title.WordWrap = multi || FTitleParams->RowHeight() != 0 || FTitleParams->RowLines() != 0;
    title.Orientation = column->Title()->Orientation();
    // The last column never draws a vertical border in the fill style.
    title.VertBorderInFillStyle = ACol == ColCount() - 1 ? false : FTitleParams->BorderInFillStyle();
    title.HorzBorderInFillStyle = FTitleParams->BorderInFillStyle();
    DrawColumnTitle(column, textRect, title, AState);

    // The upper bands are drawn after the leaf so they sit above its part of the cell.
    if (leaf) DrawParentTitleLevels(column, leaf, ARect);

    // A form designer frames the titles of the columns it has selected.
    if (ComponentState().Contains(csDesigning) && !FNoDesignController && DBGridEhDesignTitleFrame)
        DBGridEhDesignTitleFrame(this, column, c, ARect);
}

// A linear search of the leaf array; a column not found gives nullptr.
THeadTreeNode* TCustomDBGridEh::LeafOf(TColumnEh* Column) {
    for (const TLeafCol& l : FLeafFieldArr)
        if (l.FColumn == Column) return l.FLeaf;
    return nullptr;
}

// The walk goes from the leaf up to the root's children, drawing each ancestor's band. The Drawn
// flags, cleared by PaintFrame, keep a band shared by several leaves from being painted once per
// leaf.
void TCustomDBGridEh::DrawParentTitleLevels(TColumnEh* Column, THeadTreeNode* Leaf, const TRect& ARect) {
    TCanvas* c = Canvas();
    TDBGridEhStyle& style = PaintStyle();
    c->Font()->Assign(FTitleParams->Font());
    TColor back = ColumnDefValues()->Title()->Color();
    // Selecting everything highlights the upper levels as it does the leaves.
    if (Selection()->SelectionType() == gstAll)
        GetHighlightedFixedCellColors(c->Font(), back, true, TPoint{1, 0});
    const bool fill = IsTitleThemed() || IsTitleGradientAllowed();
    TRect span = TitleSpanRect();
    // A leaf among the frozen columns paints its levels over the frozen part only (right of the
    // indicator): the scrolling part's clip would leave them unpainted. The scrolling part is
    // painted, and marked drawn, by the leaves that scroll.
    const bool frozen = ARect.Left < span.Left;
    // The frozen span runs from the first column after the indicator to the fixed boundary.
    if (frozen) span = TRect(CellRect(FIndicatorOffset, 0).Left, span.Top, span.Left, span.Bottom);
    const int lineW = FTitleParams->VertLines() ? 1 : 0;

    THeadTreeNode* node = Leaf;
    // The leaf's part starts one pixel below Bottom - height (its measured height holds the
    // grid line under the cell): the band above ends there, leaving no row unpainted between.
    int levelBottom = ARect.Bottom - Leaf->Height + 1;
    int left = ARect.Left;
    while (node->Host && node->Host != FHeadTree.get()) {
        // Left edge of the band: the leaf's left less the widths of the bands before it.
        THeadTreeNode* host = node->Host;
        // For example, with earlier siblings 50 and 60 wide and line width 1, the band starts 112
        // pixels left of the leaf.
        for (THeadTreeNode* s = host->Child; s != node; s = s->Next)
            left -= s->Width + lineW;
        node = host;
        // Each level's band sits directly above the previous one and is the host's height tall.
        const int top = levelBottom - node->Height;
        const TRect r(left, top, left + node->Width + lineW, levelBottom);
        levelBottom = top;
        if (!frozen) {
            // Frozen leaves repaint their bands every time and never mark them.
            if (node->Drawn) continue;
            node->Drawn = true;
        }

        // The saved region is what EndClipToRect gives back in the finally.
        HRGN saved = BeginClipToRect(c, span);
        // Ending the clip reaches the canvas handle, which may raise: a finally, not a guard.
        TryFinally(
            [&] {
                c->Brush()->SetColor(back);
                TDBGirdDrawTitleStateEh title;
                title.The3DRect = FOptionsEh.Contains(dghFixed3D);
                title.DrawByThemes = IsTitleThemed();
                title.BackColor = back;
                title.FontColor = c->Font()->Color();
                title.HorzBorderInFillStyle = title.VertBorderInFillStyle = FTitleParams->BorderInFillStyle();
                TRect inner;
                TRect bandRect = r;
                // The band is shrunk by a pixel so the lines drawn below fall on its right and
                // bottom edges.
                if (FTitleParams->VertLines() && !FTitleParams->BorderInFillStyle()) bandRect.Right -= 1;
                if (FTitleParams->HorzLines() && !FTitleParams->BorderInFillStyle()) bandRect.Bottom -= 1;
                style.DrawTitleCellBackground(this, Column, bandRect, title, TGridDrawState{}, inner, fill,
                                              bandRect, c);
                c->Brush()->SetColor(back);
                if (!fill) c->Brush()->SetStyle(bsSolid);
                PaintTextInRect(c, inner, !fill, 0, 0, node->Text, taCenter, tlCenter, true,
                                Column->Title()->EndEllipsis(), 0, 0, false, false);
                if (FTitleParams->VertLines() && !FTitleParams->BorderInFillStyle()) {
                    c->Pen()->SetColor(FTitleParams->GetVertLineColor());
                    c->MoveTo(r.Right - 1, r.Top);
                    c->LineTo(r.Right - 1, r.Bottom);
                }
                if (FTitleParams->HorzLines() && !FTitleParams->BorderInFillStyle()) {
                    c->Pen()->SetColor(FTitleParams->GetHorzLineColor());
                    c->MoveTo(r.Left, r.Bottom - 1);
                    c->LineTo(r.Right, r.Bottom - 1);
                }
            },
            [&] { EndClipToRect(c, saved); });
    }
}

void TCustomDBGridEh::DrawColumnTitle(TColumnEh* Column, const TRect& ARect,
                                      TDBGirdDrawTitleStateEh& TitleState, TGridDrawState AState) {
    TCanvas* c = Canvas();
    TDBGridEhStyle& style = PaintStyle();
    c->Font()->Assign(Column->Title()->Font());
    c->Brush()->SetColor(TitleState.BackColor);

    const bool gradient = IsTitleGradientAllowed();
    const bool fill = TitleState.DrawByThemes || gradient;
    TRect inner;
    // The style paints the background and returns the inner rect that all later placement uses.
    style.DrawTitleCellBackground(this, Column, TRect(), TitleState, AState, inner, fill, ARect, c);

    // The margin is 2 for unthemed 3-D titles and 3 otherwise, and 0 with gradients. secondMargin
    // is worked out before the gradient reset, so it stays 0 or 1.
    int margin = TitleState.The3DRect && !TitleState.DrawByThemes ? 2 : 3;
    const int secondMargin = margin - 2;
    if (gradient) margin = 0;

    TCustomImageList* images = FTitleParams->Images();
    const bool showImage = images && Column->Title()->ImageIndex() != -1;
    const String caption = showImage ? String() : TitleState.Caption;
    const int imageWidth = showImage ? images->Width() : 0;

    TRect filterButton;
    if (TitleState.DrawFilterButton)
        filterButton = TakeTitleFilterButtonRect(inner, ARect, TitleState.The3DRect);
    // The glyph's 6 x 6 rect is taken at inner's top right, after the filter button's rect is
    // taken.
    TRect glyphRect(inner.Right - 6, inner.Top, inner.Right, inner.Top + 6);

    TRect t = inner;
    int shift = 0;
    // A pressed title moves 2 pixels when wrapping, 1 otherwise.
    if (TitleState.Down) shift = TitleState.WordWrap ? 2 : 1;
    t.Top += shift;

    // The sort marker and its index take the right of the title; a narrow title gives up the
    // marker first and then the index, so that the caption keeps the room.
    TSortMarkerEh marker = TitleState.SortMarker;
    int indexWidth = 0;
    String indexText;
    if (marker != smNoneEh) {
        // The marker reserves 16 pixels at the right.
        t.Right -= 16;
        // The index appears only when at least two columns are sorted. It is measured in the index
        // font, and the title font is put back.
        if (TitleState.DrawSortIndex && SortMarkedColumns()->Count() >= 2) {
            indexText = QString::number(Column->Title()->SortIndex());
            TFont saved;
            saved.Assign(c->Font());
            c->Font()->Assign(SortIndexFont());
            indexWidth = c->TextWidth(indexText);
            c->Font()->Assign(&saved);
        }
        // For example, an image 16 wide in a 14-pixel text rect with an index 6 wide: dropping the
        // marker widens it to 22, so the index stays. If still too narrow, the index goes as well
        // and all its room comes back.
        if (t.Width() < imageWidth) {
            t.Right = t.Right - indexWidth + 14;
            marker = smNoneEh;
            if (t.Width() < imageWidth) {
                t.Right += indexWidth + 2;
                indexText.clear();
                indexWidth = 0;
            }
        }
    }

    // The font is rebuilt from the title state, keeping what the handler and highlight set.
    c->Font()->SetCharset(TitleState.FontCharset);
    c->Font()->SetColor(TitleState.FontColor);
    c->Font()->SetHeight(TitleState.FontHeight);
    c->Font()->SetName(TitleState.FontName);
    c->Font()->SetStyle(TitleState.FontStyle);

    // Without a fill, the marker area and the strip above shifted text are painted in the back
    // colour, as the text only paints its own rect.
    if (!fill) {
        c->Brush()->SetColor(TitleState.BackColor);
        c->FillRect(TRect(t.Right, inner.Top, inner.Right, inner.Bottom));
        if (shift > 0) c->FillRect(TRect(inner.Left, inner.Top, inner.Right, t.Top));
    }
    if (TitleState.Orientation == tohVertical) {
        PaintVerticalText(c, t, !fill, margin, 2, caption, Column->Title()->Alignment(), tlBottom,
                          Column->Title()->EndEllipsis(), false);
    } else {
        c->Brush()->SetStyle(fill ? bsClear : bsSolid);
        WriteCellText(Column, c, Column->Title()->EndEllipsis(), TitleState.WordWrap, tlCenter,
                      Column->Title()->Alignment(), caption, secondMargin, margin + shift, !fill, t);
        c->Brush()->SetStyle(bsSolid);
    }
    if (showImage)
        PaintImageInRect(images, nullptr, c, TRect(t.Left, t.Top + shift, t.Right, t.Bottom),
                         Column->Title()->ImageIndex(), shift,
                         TitleState.MultyTitle ? taCenter : Column->Title()->Alignment(), t);

    if (marker != smNoneEh) {
        TSize size;
        style.GetSortMarkerSize(c, FTitleParams->SortMarkerStyle(), size);
        // The marker is placed left of the index and 2 pixels from the right, centred vertically
        // and moved with a pressed title.
        const int x = inner.Right + shift - SortMarkerImageList()->Width() - indexWidth - 2;
        const int y = (inner.Top + inner.Bottom - size.cy) / 2 + shift;
        style.DrawSortMarker(c, FTitleParams->SortMarkerStyle(), TRect(x, y, x + size.cx, y + size.cy),
                             TitleState.CellMultiSelected, marker, Column);
        if (!indexText.isEmpty()) {
            c->Font()->Assign(SortIndexFont());
            // The index is white on a highlighted title and a grey between the grid's dark line
            // colour and cl3DDkShadow otherwise.
            c->Font()->SetColor(TitleState.Highlight
                                    ? clWhite
                                    : InterpolateColor(GridLineColors()->GetDarkColor(), cl3DDkShadow, 128));
            c->Brush()->SetStyle(bsClear);
            const int ix = inner.Right + shift - indexWidth - 2;
            const int markerH = SortMarkerImageList()->Height();
            // The index is centred within the marker's height.
            const int iy =
                (inner.Top + inner.Bottom - markerH) / 2 + shift + (markerH - c->TextHeight(indexText)) / 2;
            c->TextOut(ix, iy, indexText);
            c->Brush()->SetStyle(bsSolid);
        }
    }
    if (TitleState.DrawFilterButton) {
        c->Brush()->SetColor(TitleState.BackColor);
        DrawTitleFilterButton(Column, filterButton, ARect, !fill, shift, AState);
    }
    // The funnel glyph appears only with in-title filtering and a column that has a filter
    // expression. It moves with the pressed shift on both axes.
    if (FSTFilter->Visible() && FSTFilter->Location() == stflInTitleFilterEh &&
        !Column->STFilter()->ExpressionStr().isEmpty()) {
        glyphRect.Offset(shift, shift);
        DrawFilterGlyph(glyphRect, TitleState.CellMultiSelected);
    }
}
