// Drawing of the axis grid's data cells: background (plain, themed, gradient or the grid's
// picture left visible), images, check boxes, pictures of graphic blob fields and text, then the
// column's buttons when they show in every cell; the highlight colour of selected cells, the
// data hint of a cell whose text does not fit, and the grid's self-drawn edges.

#include "lib/grids/DBAxisGridsEh.h"

#include "lib/tools/ToolCtrlsEh.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/Themes.h"
#include "platform/ui/WinApi.h"
#include "platform/ui/WinGdi.h"

#include <algorithm>
#include <cmath>

namespace {

// Maps an in-place edit style to the button picture drawn in a cell. Both Alt drop-down and Alt
// calendar share one kind, and every style not listed falls back to the drop-down kind.
// DefaultDrawDataCell only calls this when the style is not esSimple.
TDrawButtonControlStyleEh ButtonKindForEditStyle(TEditStyle Style) {
    switch (Style) {
    case esEllipsis:
        return bcsEllipsisEh;
    case esUpDown:
        return bcsUpDownEh;
    case esAltUpDown:
        return bcsAltUpDownEh;
    case esAltDropDown:
    case esAltCalendar:
        return bcsAltDropDownEh;
    default:
        return bcsDropDownEh;
    }
}

// Centres Text by its measured width and height, with TextRect clipping to R. For a 100×20 cell
// and a 60×14 text the origin is (Left+20, Top+3). Text wider than R gets a negative offset, so it
// is clipped on both sides.
void PaintCenteredText(TCanvas* Canvas, const TRect& R, const String& Text) {
    const int w = Canvas->TextWidth(Text);
    const int h = Canvas->TextHeight(Text);
    Canvas->TextRect(R, R.Left + (R.Width() - w) / 2, R.Top + (R.Height() - h) / 2, Text);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Free helpers

// ---------------------------------------------------------------------------------------------
// Cell colours and backgrounds

bool TCustomDBAxisGridEh::HighlightDataCellColor(int, int, TFont* AFont, TColor& AColor, TGridDrawState State,
                                                 const String&) {
    // Only a focused grid highlights a selected cell. A false result leaves AColor and the font
    // untouched, so the caller keeps its own background.
    if (!Focused() || !State.Contains(gdSelected)) return false;
    // With the focus inside, the highlight colours are used for both fill and text. Otherwise only
    // the fill turns to the button face colour and the font keeps its colour.
    if (IsFocusInside()) {
        AColor = clHighlight;
        AFont->SetColor(clHighlightText);
    } else {
        AColor = clBtnFace;
    }
    return true;
}

// The selection, focus and style-index arguments are ignored, so callers always get clNone for all
// four outputs.
void TCustomDBAxisGridEh::GetStyleCellColors(TColor& FillColor, TColor& TextColor, bool, bool, int,
                                             TColor& GradientColor1, TColor& GradientColor2) {
    // No custom visual styles on this platform: every colour stays "none".
    FillColor = TextColor = GradientColor1 = GradientColor2 = clNone;
}

// Data cells ask with style index 3. With GetStyleCellColors as defined here, every output still
// comes back clNone.
void TCustomDBAxisGridEh::GetDataCellStyleColors(TColor& FillColor, TColor& TextColor, bool Selected,
                                                 bool Focused, TColor& GradientColor1,
                                                 TColor& GradientColor2) {
    GetStyleCellColors(FillColor, TextColor, Selected, Focused, 3, GradientColor1, GradientColor2);
}

// Grows the rectangle by 2 pixels on the chosen sides. DefaultDrawDataCell passes both as true for
// fixed-style cells when themes are on and the grid is not flat.
void TCustomDBAxisGridEh::GetThemedTitleFillRect(TRect& ARect, bool Right, bool Bottom) {
    if (Right) ARect.Right += 2;
    if (Bottom) ARect.Bottom += 2;
}

// Three paths: style 1 with themes fills, then lays the theme's grid-cell element over it, using
// the selected element when Selected or Hot. Style 3 paints a vertical gradient. Any other style,
// and style 1 without themes, is a plain fill with the current brush.
void TCustomDBAxisGridEh::DrawThemedCellBackground(int Style, const TRect& ARect, TColor Color, bool, bool,
                                                   const TRect&, bool Selected, bool Hot) {
    TCanvas* c = Canvas();
    if (Style == 1 && ThemesInUse()) {
        c->FillRect(ARect);
        ThemeServices()->DrawElement(
            c->Handle(),
            TCustomStyleServices::GetElementDetails(Selected || Hot ? tgCellSelected : tgCellNormal), ARect);
        return;
    }
    // The gradient runs from a computed top colour down to the brush colour. Selected cells mix
    // the brush with the window colour, clDefault mixes it with the grid's Color and greys the
    // result, and any other Color is used as passed.
    if (Style == 3) {
        TColor top;
        if (Selected)
            top = InterpolateColor(c->Brush()->Color(), clWindow, 127);
        else if (Color == clDefault)
            top = ColorToGray(InterpolateColor(c->Brush()->Color(), this->Color(), 240));
        else
            top = Color;
        PaintVerticalGradient(c, ARect, top, c->Brush()->Color());
        return;
    }
    c->FillRect(ARect);
}

// Returns true only after it has filled the cell itself. The cell must be fixed-style and the
// shared cell record not selected, and the cell must be drawn by themes or the grid must be flat
// with themes on. DefaultDrawDataCell then skips its own background fills.
bool TCustomDBAxisGridEh::CheckFillDataCell(const TGridCoord& Cell, const TGridCoord&,
                                            TAxisColCellParamsEh* Params, const TRect& AreaRect,
                                            TAxisBarEh*) {
    TAxisColCellParamsEh* s = GetCellParamsRecord();
    if (!IsFixedStyleCell(Cell, Params->State()) || s->State().Contains(gdSelected)) return false;
    if (!Params->DrawCellByThemes() && !(Flat() && ThemesInUse())) return false;
    DrawThemedCellBackground(Params->DrawCellByThemes() ? 1 : GetFixedCellStyle(), AreaRect, clDefault, false,
                             true, AreaRect, false, false);
    return true;
}

void TCustomDBAxisGridEh::DrawBlankCell(const TRect& ARect, bool Highlighted, TAxisColCellParamsEh* Params,
                                        bool Fixed) {
    // The style follows the same choice as CheckFillDataCell: theme drawing forces style 1,
    // otherwise the grid's fixed cell style.
    const int style = Params->DrawCellByThemes() ? 1 : GetFixedCellStyle();
    // The platform's normal themed cell is an opaque window-coloured face (the titles' look): laid
    // over a blank cell it would hide the cell's own colour, so an unhighlighted blank cell of the
    // grid's own themed look keeps only its background.
    if (style == 1 && ThemesInUse() && !Params->DrawCellByThemes() && !Highlighted) {
        Canvas()->FillRect(ARect);
        return;
    }
    // Highlighted goes in as Selected, so a highlighted themed blank cell gets the selected
    // element and a style-3 cell gets the lighter gradient top.
    DrawThemedCellBackground(style, ARect, clDefault, false, Fixed, ARect, Highlighted, false);
}

void TCustomDBAxisGridEh::DrawButtonEdges(TCanvas* ACanvas, const TRect& ARect, bool IsFlat, bool BottomRight,
                                          bool TopLeft, bool Pressed, bool Sunken) {
    // A pressed or sunken button gets a sunken inner edge, any other a raised one.
    const UINT inner = (Pressed || Sunken) ? BDR_SUNKENINNER : BDR_RAISEDINNER;
    HDC dc = ACanvas->Handle();
    TRect r = ARect;
    if (!IsFlat) {
        // Not flat: one full-rectangle edge when both sides are wanted. Otherwise two separate
        // edges are drawn: the top (with the left when TopLeft) and the bottom (with the right
        // when BottomRight).
        if (BottomRight && TopLeft) {
            DrawEdge(dc, r, inner, BF_RECT);
        } else {
            TRect t = r;
            DrawEdge(dc, t, inner, TopLeft ? BF_TOPLEFT : BF_TOP);
            TRect b = r;
            DrawEdge(dc, b, inner, BottomRight ? BF_BOTTOMRIGHT : BF_BOTTOM);
        }
        return;
    }
    // Flat: the bottom and right lines are drawn in the brush colour, painting over the cell
    // border instead of raising it.
    ACanvas->Pen()->SetColor(ACanvas->Brush()->Color());
    if (BottomRight) {
        // Polyline leaves out its last point, so ending at Top-1 makes the right line reach the
        // cell's top row.
        const TPoint pts[3] = {{r.Left, r.Bottom - 1}, {r.Right - 1, r.Bottom - 1}, {r.Right - 1, r.Top - 1}};
        ACanvas->Polyline(pts, 3);
    } else {
        // Without BottomRight only the bottom row is covered, from Left up to but not including
        // Right.
        const TPoint pts[2] = {{r.Left, r.Bottom - 1}, {r.Right, r.Bottom - 1}};
        ACanvas->Polyline(pts, 2);
    }
    // A flat button still gets its top edge, plus the left one when TopLeft.
    DrawEdge(dc, r, inner, TopLeft ? BF_TOPLEFT : BF_TOP);
}

bool TCustomDBAxisGridEh::SwapsColumnAlignment(TAxisBarEh* Column, TCanvas* ACanvas) {
    // A null column never swaps. Otherwise the swap happens when the column's right-to-left
    // alignment disagrees with whether the canvas is mirrored.
    return Column && Column->UseRightToLeftAlignment() != IsMirroredCanvasMapping(ACanvas);
}

void TCustomDBAxisGridEh::WriteCellText(TAxisBarEh* Column, TCanvas* ACanvas, bool EndEllipsis, bool WordWrap,
                                        TTextLayout Layout, TAlignment Alignment, const String& Text,
                                        int TopMargin, int LeftMargin, bool Fill, const TRect& ARect) {
    int left = LeftMargin, right = LeftMargin;
    TAlignment a = Alignment;
    if (SwapsColumnAlignment(Column, ACanvas)) {
        // Left and right justification trade places; centred text is unchanged.
        if (a == taLeftJustify)
            a = taRightJustify;
        else if (a == taRightJustify)
            a = taLeftJustify;
        std::swap(left, right);
    }
    // The text routine draws on the device context: bring the canvas font, colour included, into it.
    ACanvas->TextWidth(String()); // an empty text: nothing to shape
    // A null column is drawn with left-to-right reading.
    PaintTextInRect(ACanvas, ARect, Fill, left, TopMargin, Text, a, Layout, WordWrap, EndEllipsis, left,
                    right, Column && Column->UseRightToLeftReading());
}

void TCustomDBAxisGridEh::PaintStyledButton(TCanvas* ACanvas, const TRect& ARect, bool Enabled, bool Hot,
                                            bool Pressed, bool IsFlat, TDrawButtonControlStyleEh Kind,
                                            TCheckBoxState State, TColor BorderColor) {
    // Pressed maps to state 1 and anything else to 0; BorderColor is handed through as the
    // button's frame colour.
    DrawStyledButton(ACanvas, ARect, BorderColor, Kind, Pressed ? 1 : 0, IsFlat, Hot, Enabled, State);
}

// ---------------------------------------------------------------------------------------------
// Graphic cells

TPicture* TCustomDBAxisGridEh::GetPictureFromBlobField(TAxisBarEh* Column) {
    // Always returns a new picture that the caller must delete. It is empty when the column has no
    // blob field or when nothing is left to read after the header.
    auto picture = std::make_unique<TPicture>();
    TField* f = Column->Field();
    auto* blob = dynamic_cast<TBlobField*>(f);
    // A field that reports blob but is not a TBlobField is treated like a non-blob field.
    if (!f || !f->IsBlob() || !blob) return picture.release();
    TMemoryStream ms;
    blob->SaveToStream(&ms);
    ms.SetPosition(0);
    // With GraphicHeader set and at least 8 bytes, the first 8 bytes are read as two 16-bit words
    // and a 32-bit length. Only when the words are 1 and 256 and the length equals the rest of the
    // stream is the header skipped; otherwise reading restarts at byte 0.
    if (blob->GraphicHeader() && ms.Size() >= 8) {
        uint16_t w1 = 0, w2 = 0;
        uint32_t size = 0;
        ms.ReadBuffer(&w1, 2);
        ms.ReadBuffer(&w2, 2);
        ms.ReadBuffer(&size, 4);
        if (!(w1 == 1 && w2 == 256 && Int64(size) == ms.Size() - 8)) ms.SetPosition(0);
    }
    // A blob that is exactly a valid 8-byte header leaves the position at 8, equal to the size, so
    // the picture stays empty.
    if (ms.Position() >= ms.Size()) return picture.release();
    // The platform recognises the format by its first bytes, as a graphic provider would.
    picture->LoadFromStream(&ms);
    return picture.release();
}

void TCustomDBAxisGridEh::DrawGraphicCell(TAxisBarEh* Column, const TRect& ARect, bool Fill, TColor Color) {
    TCanvas* c = Canvas();
    // With graphic drawing off, the field's display text is centred in the grid's font and the
    // cell is not filled first.
    if (!FDrawGraphicData) {
        c->Font()->Assign(Font());
        TField* f = Column->Field();
        PaintCenteredText(c, ARect, f ? f->DisplayText() : String());
        return;
    }
    try {
        std::unique_ptr<TPicture> pic(GetPictureFromBlobField(Column));
        if (pic->Empty()) {
            if (Fill) c->FillRect(ARect);
            return;
        }
        int w = pic->Width(), h = pic->Height();
        // Only oversized pictures are scaled, keeping their aspect by the larger ratio; smaller
        // ones are never enlarged. A 200×100 picture in a 50×40 cell gives kx=4 and ky=2.5, so
        // w=50 and h=round(100/4)=25, drawn 7 pixels from the top. The max(1, …) guards against an
        // empty cell dividing by zero.
        if (w > ARect.Width() || h > ARect.Height()) {
            const double kx = double(w) / std::max(1, ARect.Width());
            const double ky = double(h) / std::max(1, ARect.Height());
            if (kx >= ky) {
                w = ARect.Width();
                h = int(std::lround(pic->Height() / kx));
            } else {
                h = ARect.Height();
                w = int(std::lround(pic->Width() / ky));
            }
        }
        const int x = ARect.Left + (ARect.Width() - w) / 2;
        const int y = ARect.Top + (ARect.Height() - h) / 2;
        if (Fill) {
            c->Brush()->SetColor(Color);
            c->FillRect(ARect);
        }
        c->StretchDraw(TRect(x, y, x + w, y + h), pic->Graphic());
    } catch (const EInvalidGraphic& e) {
        c->Font()->Assign(Font());
        if (Fill) c->FillRect(ARect);
        PaintCenteredText(c, ARect, e.Message() + QStringLiteral(" - Incorrect image format."));
    }
}

// ---------------------------------------------------------------------------------------------
// The data cell

void TCustomDBAxisGridEh::DefaultDrawDataCell(const TGridCoord& Cell, const TGridCoord& AreaCell,
                                              TAxisColCellParamsEh* Params, const TRect& AreaRect,
                                              TAxisBarEh* Column) {
    // Steps run in this order: choose the fixed look and the margins, reserve room for
    // always-shown buttons, settle the highlight, fill the background, draw the content by column
    // type, then the buttons, the blank cell and the edges.
    TCanvas* c = Canvas();
    TAxisColCellParamsEh* s = GetCellParamsRecord();
    TRect r = AreaRect;
    bool fixed = IsFixedStyleCell(Cell, Params->State());
    // A blank cell takes the fixed look whenever the grid draws fixed cells in 3D.
    if (s->BlankCell() && !fixed) fixed = IsFixed3D();
    const TRect r0 = r;

    int horzMargin;
    // Fixed cells lose one pixel of margin and have their rectangle adjusted. Themed non-flat
    // cells grow by 2 on the right and bottom. Flat cells are inset by 1 at the top left. All
    // other cells are inset by 1 on every side to make room for the edges drawn at the end.
    if (fixed) {
        horzMargin = Column->GetDataCellHorzOffset() - 1;
        if (ThemesInUse() && !Flat())
            GetThemedTitleFillRect(r, true, true);
        else if (Flat()) {
            r.Left += 1;
            r.Top += 1;
        } else {
            r.Left += 1;
            r.Top += 1;
            r.Right -= 1;
            r.Bottom -= 1;
        }
    } else {
        horzMargin = Column->GetDataCellHorzOffset();
    }
    // The vertical margin is at most 2, and one less on a flat grid: a horizontal margin of 4
    // gives 2, then 1 when flat. A margin of 0 stays 0.
    int vertMargin = std::min(horzMargin, 2);
    if (Flat() && vertMargin > 0) --vertMargin;
    // A flat unthemed grid widens each button by one pixel for the separator pixel
    // DrawColumnCellButton paints at the button's left.
    const int flatPad = Flat() && !ThemesInUse() ? 1 : 0;

    const bool buttons = Column->IsEditButtonAlwaysShown() && !s->BlankCell();
    TEditStyle mainStyle = esSimple;
    int buttonsWidth = 0;
    TRect r1 = r;
    // r loses the buttons' width on the right for the content, while r1 keeps the full content
    // rectangle for clipping the buttons and filling below them.
    if (buttons) {
        mainStyle = GetColumnEditStyle(Column);
        buttonsWidth = Column->EditButtonsWidth();
        r.Right -= buttonsWidth;
    }

    // Blank cells take the fixed colour unless the active-cell colour is suppressed.
    if (s->BlankCell() && !s->SuppressActiveCellColor()) s->SetBackground(FixedColor());

    bool highlighted;
    // The current cell is the grid's Col/Row, or any cell of the current row when whole rows are
    // selected. With the active colour suppressed it is never highlighted, so its own background
    // stays.
    const bool current =
        Cell.X == Col() && Cell.Y == Row() ? true : (Options().Contains(goRowSelect) && Cell.Y == Row());
    if (s->SuppressActiveCellColor() && current) {
        highlighted = false;
    } else {
        TColor bg = s->Background();
        // The possibly changed colour is written back. A true result also marks the state
        // selected, so the checkbox, blank cell and edges drawn later see it.
        highlighted = HighlightDataCellColor(AreaCell.X, AreaCell.Y, c->Font(), bg, s->State(), s->Text());
        s->SetBackground(bg);
    }
    if (highlighted) {
        TGridDrawState st = s->State();
        st.Include(gdSelected);
        s->SetState(st);
    }

    c->Brush()->SetColor(s->Background());
    bool filled = CheckFillDataCell(Cell, AreaCell, Params, AreaRect, Column);
    // filled means the background is already done, either by CheckFillDataCell or because the
    // grid's picture shows through where the brush equals InternalColor. Every content branch then
    // skips its own FillRect.
    if (IsBackgroundShowing() && c->Brush()->Color() == InternalColor()) filled = true;

    if (!s->BlankCell() && FDefaultDrawing && !r.IsEmpty()) {
        if (Column->ImageList() && Column->ShowImageAndText()) {
            // The image box is the image width plus 4 pixels, filled in the column's colour. The
            // text or other content then starts one pixel right of it.
            TRect box(r.Left, r.Top, r.Left + Column->ImageList()->Width() + 4, r.Bottom);
            c->Brush()->SetColor(Column->Color());
            if (!filled) c->FillRect(box);
            PaintImageInRect(Column->ImageList(), nullptr, c, box, s->ImageIndex(), 0, taCenter, box);
            c->Brush()->SetColor(s->Background());
            r.Left = box.Right + 1;
        }
        switch (Column->GetColumnType()) {
        case ctKeyImageList:
            if (!filled) c->FillRect(r);
            if (Column->ImageList())
                PaintImageInRect(Column->ImageList(), nullptr, c, r, s->ImageIndex(), 0, taCenter, r);
            break;
        case ctCheckboxes: {
            if (!filled) c->FillRect(r);
            const TSize cb = CheckBoxSize();
            TRect box(r.Left + (r.Width() - cb.cx) / 2, r.Top + (r.Height() - cb.cy) / 2, 0, 0);
            box.Right = box.Left + cb.cx;
            box.Bottom = box.Top + cb.cy;
            // A cell smaller than the checkbox clips the centred box to the cell; otherwise no
            // clip region is set.
            const bool clip = r.Width() < cb.cx || r.Height() < cb.cy;
            HRGN saved = clip ? BeginClipToRect(c, r) : nullptr;
            PaintStyledButton(c, box, true, false, false, Flat(), bcsCheckboxEh, s->CheckboxState(),
                              s->Background());
            if (clip) EndClipToRect(c, saved);
            break;
        }
        case ctGraphicData:
            DrawGraphicCell(Column, r, !filled, c->Brush()->Color());
            break;
        default: {
            // Text wraps only when the column wraps and CurLineWordWrap allows it for this height.
            // Theme-drawn cells hand the text the unadjusted rectangle r0.
            const bool wrap = Column->WordWrap() && Column->CurLineWordWrap(r.Height());
            WriteCellText(Column, c, Column->EndEllipsis(), wrap, Column->Layout(), s->Alignment(), s->Text(),
                          vertMargin, horzMargin, !filled, Params->DrawCellByThemes() ? r0 : r);
            break;
        }
        }
    }

    if (buttons && !s->BlankCell()) {
        // The first button starts at the right end of the text area and is as tall as the editor's
        // button, but never below the content's bottom.
        TRect br(r.Right, r.Top, r.Right + FInplaceEditorButtonWidth + flatPad,
                 r.Top + FInplaceEditorButtonHeight);
        br.Bottom = std::min(br.Bottom, r1.Bottom);
        const int transparency = GetCellReservedWidth(Column, Cell);
        // The main button comes first when the style is not simple, and the next button starts one
        // width further on. Fixed cells shift every button 1 right and 1 up; on a flat unthemed
        // grid the pixel column left of the shifted main button is filled too.
        if (mainStyle != esSimple) {
            TRect drawn = br;
            if (fixed) drawn.Offset(1, -1);
            if (Flat() && !ThemesInUse() && fixed)
                c->FillRect(TRect(drawn.Left - 1, drawn.Top, drawn.Left, drawn.Bottom));
            DrawColumnCellButton(Column, drawn, r1, ButtonKindForEditStyle(mainStyle), nullptr,
                                 s->Background(), transparency);
            br.Offset(br.Width(), 0);
        }
        for (int i = 0; i < Column->EditButtons()->Count(); ++i) {
            TEditButtonEh* eb = Column->EditButtons()->Items(i);
            if (!eb->Visible()) continue;
            // A visible extra button whose width is below 1 uses the editor's button width; the
            // flat padding is added either way.
            const int w = eb->Width() < 1 ? FInplaceEditorButtonWidth + flatPad : eb->Width() + flatPad;
            TRect drawn(br.Left, br.Top, br.Left + w, br.Bottom);
            if (fixed) drawn.Offset(1, -1);
            DrawColumnCellButton(Column, drawn, r1, EditButtonStyleToDrawButtonStyle(eb->Style()), eb,
                                 s->Background(), transparency);
            br.Left += w;
            br.Right = br.Left + w;
        }
        // When the buttons are shorter than the content, the strip below them, out to r1's right
        // edge, is filled with the cell's background.
        if (FInplaceEditorButtonHeight < r.Height()) {
            c->Brush()->SetColor(s->Background());
            c->FillRect(
                TRect(r.Right, std::min(r.Top + FInplaceEditorButtonHeight, r1.Bottom), r1.Right, r1.Bottom));
        }
        if (Flat() && mainStyle != esSimple) r.Right += buttonsWidth;
    }

    if (s->BlankCell()) DrawBlankCell(r, highlighted, Params, fixed);
    // Fixed cells not drawn by themes get edges around the original rectangle r0, sunken when
    // highlighted. The bottom and right lines are left out on a flat themed grid.
    if (fixed && !Params->DrawCellByThemes())
        DrawButtonEdges(c, r0, Flat(), !(Flat() && ThemesInUse()), true, highlighted, false);
}

void TCustomDBAxisGridEh::DrawColumnCellButton(TAxisBarEh* Column, const TRect& ButtonRect,
                                               const TRect& CellRect, TDrawButtonControlStyleEh Kind,
                                               TEditButtonEh* Button, TColor CellColor, int Transparency) {
    (void)Column;
    TCanvas* target = Canvas();
    TRect br = ButtonRect;
    // The button is hot while the mouse is over it. Nothing is drawn when the button does not meet
    // the cell at all.
    const bool hot = IsMouseInRect(br);
    TRect shown;
    if (!IntersectRect(shown, br, CellRect)) return;
    // A translucent button is drawn off-screen and blended over the cell's own colour.
    const bool blend = Transparency > 0;
    // Blending first paints the visible part in the cell colour on the grid. The off-screen bitmap
    // grows to at least the grid's size and never shrinks. It is reused across calls and drawn in
    // grid coordinates, so the same rectangle is copied back.
    if (blend) {
        target->Brush()->SetColor(CellColor);
        target->FillRect(shown);
        if (!FButtonBitmap) FButtonBitmap = std::make_unique<TBitmap>();
        if (FButtonBitmap->Width() < Width() || FButtonBitmap->Height() < Height())
            FButtonBitmap->SetSize(std::max(FButtonBitmap->Width(), Width()),
                                   std::max(FButtonBitmap->Height(), Height()));
    }
    TCanvas* c = blend ? FButtonBitmap->Canvas() : target;
    if (blend) {
        c->Brush()->SetColor(CellColor);
        c->FillRect(br); // what a themed button leaves (rounded corners) shows the cell
    }
    // Clipping is needed only for an unblended button that sticks out of the cell; a blended one
    // is limited by copying back only the visible part.
    const bool clip = !blend && !(br.Left >= CellRect.Left && br.Right <= CellRect.Right &&
                                  br.Top >= CellRect.Top && br.Bottom <= CellRect.Bottom);
    HRGN saved = clip ? BeginClipToRect(c, CellRect) : nullptr;
    if (Flat() && !ThemesInUse()) {
        // The buttons follow the text in the canvas's own coordinates, mirrored or not, so the
        // pixel between the text and the button is always at the button's left there.
        c->Brush()->SetColor(hot ? clBtnFace : CellColor);
        // The separator pixel takes the button face colour while the button is hot, and the cell
        // colour otherwise.
        c->FillRect(TRect(br.Left, br.Top, br.Left + 1, br.Bottom));
        ++br.Left;
    }
    // A glyph button gets a face, then the image-list picture when an index of 0 or more is set,
    // else its own glyph. When neither is present only the face shows.
    if (Button && Button->Style() == ebsGlyphEh) {
        if (Flat() && !ThemesInUse()) {
            c->Brush()->SetColor(clBtnFace);
            c->FillRect(br);
        } else {
            PaintButtonBackground(c, br, clWindow, FDataLink->Active(), hot, Flat(), false);
        }
        TCustomImageList* images = Button->Images()->NormalImages();
        if (images && Button->Images()->NormalIndex() >= 0)
            PaintImageInRect(images, nullptr, c, br, Button->Images()->NormalIndex(), 0, taCenter, br);
        else if (Button->Glyph() && !Button->Glyph()->Empty())
            PaintImageInRect(nullptr, Button->Glyph(), c, br, 0, 0, taCenter, br);
    } else {
        // A flat button keeps a frame in the cell's colour between its face and the cell.
        DrawStyledButton(c, br, CellColor, Kind, 0, Flat(), hot, FDataLink->Active(), cbUnchecked);
    }
    if (clip) EndClipToRect(c, saved);
    if (blend) {
        BLENDFUNCTION f{};
        f.BlendOp = AC_SRC_OVER;
        // Alpha is the opacity out of 255: a Transparency of 40 gives 60×2.55 = 153. A value of
        // 100 or more gives 0, leaving only the cell colour.
        f.SourceConstantAlpha = BYTE(std::lround((100 - std::min(Transparency, 100)) * 2.55));
        AlphaBlend(target->Handle(), shown.Left, shown.Top, shown.Width(), shown.Height(), c->Handle(),
                   shown.Left, shown.Top, shown.Width(), shown.Height(), f);
    }
}

// ---------------------------------------------------------------------------------------------
// Data hints

String TCustomDBAxisGridEh::ColumnHintText(TAxisBarEh* Column) {
    TField* f = Column->Field();
    // Key-image columns look the field text up in KeyList and show the PickList entry at the same
    // position; a missing key or a short pick list gives empty text. Checkbox columns use the
    // checkbox state as the pick-list index. Other columns show the display text only when a field
    // is bound.
    switch (Column->GetColumnType()) {
    case ctKeyImageList: {
        if (!f) return String();
        const int i = Column->KeyList()->IndexOf(f->Text());
        TStrings* picks = Column->PickList();
        return i >= 0 && i < picks->Count() ? picks->Strings(i) : String();
    }
    case ctCheckboxes: {
        const int i = int(Column->CheckboxState());
        TStrings* picks = Column->PickList();
        return i < picks->Count() ? picks->Strings(i) : String();
    }
    default:
        return f ? Column->DisplayText() : String();
    }
}

void TCustomDBAxisGridEh::DefaultFillDataHintShowInfo(const TPoint& CursorPos, const TGridCoord& Cell,
                                                      TDBAxisGridDataHintParamsEh* Params,
                                                      TAxisBarEh* Column) {
    String text = ColumnHintText(Column);
    // Right to left the cell rectangle comes mirrored, as the grid paints it: the pointer goes
    // with it.
    const bool rtl = Column->UseRightToLeftAlignment();
    // Pointer positions are mirrored within the client width: with ClientWidth 300, x=10 becomes
    // 289.
    const int cursorX = rtl ? ClientWidth() - 1 - CursorPos.X : CursorPos.X;
    TRect r = Params->CursorRect;
    TRect textArea = r;
    Column->SetTextArea(textArea);
    r.Left = textArea.Left;
    const int textRight = textArea.Right;
    // With buttons always shown, the hint rectangle ends at the text area. A pointer past that
    // point, over the buttons, clears the hint text.
    if (Column->AlwaysShowEditButton()) {
        r.Right = textRight;
        if (cursorX > r.Right) text.clear();
    }
    const TAxisBarEhType type = Column->GetColumnType();
    // Image and checkbox columns are treated as left-aligned whatever the column's alignment.
    TAlignment alignment =
        type == ctKeyImageList || type == ctCheckboxes ? taLeftJustify : Column->Alignment();
    const bool wrap = Column->WordWrap() && Column->CurLineWordWrap(Params->CursorRect.Height());

    // The hint font is created once and kept, taking the column's font each time. The shared cell
    // record is filled as painting fills it, with no draw state, so QueryCellParams and
    // GetColCellParams may still change the text and alignment used here.
    if (!FHintFont) FHintFont = std::make_unique<TFont>();
    FHintFont->Assign(Column->Font());
    TAxisColCellParamsEh* s = GetCellParamsRecord();
    Column->FillColCellParams(s);
    s->SetBackground(Canvas()->Brush()->Color());
    s->SetFont(FHintFont.get());
    s->SetState(TGridDrawState());
    s->SetAlignment(alignment);
    s->SetText(text);
    s->SetCol(Cell.X);
    s->SetRow(Cell.Y);
    QueryCellParams(Column, s);
    Column->GetColCellParams(false, s);
    text = s->Text();
    alignment = s->Alignment();
    Canvas()->Font()->Assign(FHintFont.get());

    int height = 0, width = 0;
    bool overflow = true;
    // Image and checkbox columns are not measured: overflow stays true, so they always take the
    // hint branch below.
    const bool drawnText = type != ctKeyImageList && type != ctCheckboxes;
    if (drawnText)
        overflow = MeasureCellText(DrawTextBiDiModeFlagsReadingOnly(), Canvas(), wrap ? 2 : 0, height, width,
                                   wrap, r, text, FInterlinear);
    // Right-aligned text whose rectangle ends more than 2 pixels short of the text area's right
    // edge also gets a hint, even when it fits.
    if (overflow || (alignment == taRightJustify && r.Right < textRight - 2)) {
        Params->HintStr = text;
        Params->CursorRect = r;
        // The tip is placed 2 pixels above the rectangle on a flat grid and 1 pixel above
        // otherwise.
        Params->HintPos.Y = Flat() ? r.Top - 2 : r.Top - 1;
        // The mirrored canvas keeps the beginning of a line too long for its cell in view: a
        // left-aligned one goes against the cell's far end, where the tip's text has to stand too.
        if (rtl && drawnText && overflow && !wrap && !Column->EndEllipsis() && alignment == taLeftJustify)
            alignment = taRightJustify;
        // After the +1 below, left text starts at r.Left, and right text ends 5 pixels short of
        // the text area's right edge. For centred text with textRight 200, r.Left 100 and width
        // 60, the result is 200+30−60−48−5+1 = 118.
        switch (alignment) {
        case taLeftJustify:
            Params->HintPos.X = r.Left - 1;
            break;
        case taRightJustify:
            Params->HintPos.X = textRight - width - 6;
            break;
        case taCenter:
            Params->HintPos.X = textRight + width / 2 - width - (textRight - r.Left - 4) / 2 - 5;
            break;
        }
        Params->HintPos.X += 1;
        // A wrapped hint is limited to the rectangle's width less 4 pixels.
        if (wrap) Params->HintMaxWidth = r.Width() - 4;
        // Right to left, the computed left edge is mirrored by the tooltip window, which takes the
        // client width, the maximum width, the text and the hint font.
        if (rtl)
            Params->HintPos.X = TGridToolTipsWindowEh::MirroredLeft(
                Params->HintPos.X, ClientWidth(), Params->HintMaxWidth, text, FHintFont.get());
    } else {
        // An empty hint string is left when the text fits and no right-alignment shortfall
        // applies.
        Params->HintStr.clear();
    }
}
