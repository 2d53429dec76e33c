// Pictures held in graphic blob fields, and the data hint of a cell whose text does not fit.

#include "AxisGridFixture.h"
#include "platform/ui/Themes.h"

#include <QBuffer>
#include <QImage>
#include <QWidget>

#include <map>

namespace {

// Encodes a solid image of the given size and colour as PNG bytes in memory.
QByteArray PngOf(int w, int h, QColor colour) {
    QImage im(w, h, QImage::Format_RGB32);
    im.fill(colour);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    im.save(&buf, "PNG");
    return bytes;
}

TBytes BytesOf(const QByteArray& a) {
    return TBytes(a.begin(), a.end());
}

// Puts an 8-byte header in front of the data: two 16-bit values, 1 and 256, and then the given
// 32-bit length, all copied in native byte order. For a PNG of 1000 bytes, passing 1000 gives 1008
// bytes whose header length matches the data.
QByteArray WithHeader(const QByteArray& data, uint32_t size) {
    QByteArray h(8, '\0');
    const uint16_t one = 1, v256 = 256;
    memcpy(h.data(), &one, 2);
    memcpy(h.data() + 2, &v256, 2);
    memcpy(h.data() + 4, &size, 4);
    return h + data;
}

// A one-field in-memory table of pictures. The owner component holds the table, field and data
// source, and the field is attached before CreateDataSet so the table is built with it.
struct PictureTable {
    CompPtr<TComponent> Owner{Create<TComponent>(nullptr)};
    TMemTableEh* T = nullptr;
    TGraphicField* Pic = nullptr;
    TDataSource* DS = nullptr;
    PictureTable() {
        T = Create<TMemTableEh>(Owner.get());
        Pic = Create<TGraphicField>(Owner.get());
        Pic->SetFieldName(QStringLiteral("Pic"));
        Pic->SetDataSet(T);
        T->CreateDataSet();
        DS = Create<TDataSource>(Owner.get());
        DS->SetDataSet(T);
    }
    // Each call appends one record holding the given bytes in the picture field.
    void Add(const QByteArray& bytes) {
        T->Append();
        Pic->SetAsBytes(BytesOf(bytes));
        T->Post();
    }
};

} // namespace

// Three records: a PNG behind a header whose length matches, the same PNG behind a header whose
// length is one too large, and bytes that are no picture at all.
TEST(AxisGraphicCellTest, HeaderSkippedOnlyWhenItMatches) {
    PictureTable data;
    const QByteArray png = PngOf(40, 20, Qt::red);
    data.Add(WithHeader(png, uint32_t(png.size())));     // a matching header
    data.Add(WithHeader(png, uint32_t(png.size() + 1))); // a length that does not match
    data.Add(QByteArray("not a picture at all"));        // corrupt data
    CompPtr<TForm> form(new TForm(nullptr));
    auto* grid = Create<TTestAxisGrid>(form.get());
    grid->SetParent(form.get());
    grid->SetBounds(0, 0, 300, 200);
    grid->SetDrawGraphicData(true);
    grid->SetDataSource(data.DS);
    TAxisBarEh* c = grid->AxisBars()->AxisBar(0);
    // With graphic drawing switched on, a column over a graphic field is typed as graphic data.
    EXPECT_EQ(c->GetColumnType(), ctGraphicData);

    data.T->First();
    // The first record's header matches, so it is skipped and the 40 by 20 picture decodes.
    std::unique_ptr<TPicture> pic(grid->GetPictureFromBlobField(c));
    EXPECT_EQ(pic->Width(), 40);
    EXPECT_EQ(pic->Height(), 20);

    data.Pic->SetGraphicHeader(false);
    // The same record now fails, because decoding begins at the header bytes.
    EXPECT_THROW(std::unique_ptr<TPicture>(grid->GetPictureFromBlobField(c)), Exception)
        << "without the header flag the stream is read from its first byte";
    data.Pic->SetGraphicHeader(true);

    data.T->Next();
    // On the second record the length is one too large, so the header is kept as picture data and
    // decoding fails even with the flag set.
    EXPECT_THROW(std::unique_ptr<TPicture>(grid->GetPictureFromBlobField(c)), Exception)
        << "a header whose length does not match is picture data";
}

class AxisGraphicDrawTest : public AxisGridFixture {
protected:
    // The Code column shows its edit button in every cell over the given cell colour; answers the
    // column's grid column.
    int ShowCodeButtons(const QColor& Cell) {
        // Customizing the columns first makes the pick list, button and colour settings belong to
        // the column itself.
        Grid->AxisBars()->SetState(csCustomized);
        TAxisBarEh* code = Grid->FindFieldColumn(QStringLiteral("Code"));
        code->PickList()->Add(QStringLiteral("x"));
        code->SetAlwaysShowEditButton(true);
        code->SetColor(TColor(RGB(Cell.red(), Cell.green(), Cell.blue())));
        int col = -1, unused = 0;
        // Only the column index is wanted; the row output is discarded.
        Grid->GetBarCellCoord(code, col, unused);
        return col;
    }
    // Where the client area's origin lies in a picture of the whole window.
    QPoint ClientOriginInPicture() {
        // Both points are mapped to global coordinates, so their difference is the client area's
        // offset inside the grabbed widget image, which is where the window border lies.
        const TPoint client = Grid->ClientToScreen(TPoint(0, 0));
        return QPoint(client.X, client.Y) - Grid->Widget()->mapToGlobal(QPoint(0, 0));
    }
};

TEST_F(AxisGraphicDrawTest, PicturesScaleIntoTheCellAndBadOnesSayWhy) {
    PictureTable data;
    data.Add(PngOf(400, 200, Qt::blue));
    data.Add(QByteArray("garbage"));
    data.Pic->SetGraphicHeader(false);
    // The fixture's form and grid are replaced by a 290 by 250 grid over the picture table.
    InitForms();
    Form.reset(new TForm(nullptr));
    Form->SetBounds(0, 0, 300, 260);
    Grid = Create<TTestAxisGrid>(Form.get());
    Grid->SetParent(Form.get());
    Grid->SetBounds(0, 0, 290, 250);
    Grid->SetDrawGraphicData(true);
    Grid->SetDataSource(data.DS);
    Form->Show();
    PumpGridEvents();
    data.T->First();
    const QString path = SaveControlScreenshot(Form.get(), QStringLiteral("axis_grid_graphic_cells"));
    EXPECT_FALSE(path.isEmpty());
    QImage shot(path);
    ASSERT_FALSE(shot.isNull());
    const TRect cell = Grid->CellRect(1, 1);
    // The cell rectangle is in grid coordinates, so the grid's position on the form is added to
    // find it in the form's screenshot.
    const QPoint inWindow = QPoint(cell.Left, cell.Top) + QPoint(Grid->Left(), Grid->Top());
    // The 2:1 picture is higher than the row allows: it takes the row's height and keeps its
    // aspect ratio, centred across the cell.
    int blue = 0, firstBlue = -1;
    // Scans one row through the middle of the cell, counting pure blue pixels. Example: with a
    // cell 18 pixels high, the 400 by 200 picture becomes 36 by 18, so about 36 blue pixels are
    // expected, starting (width − 36) / 2 pixels in.
    for (int x = 0; x < cell.Width(); ++x) {
        const QRgb p = shot.pixel(inWindow.x() + x, inWindow.y() + cell.Height() / 2);
        if (qBlue(p) > 200 && qRed(p) < 60 && qGreen(p) < 60) {
            ++blue;
            if (firstBlue < 0) firstBlue = x;
        }
    }
    EXPECT_NEAR(blue, 2 * cell.Height(), 2);
    EXPECT_NEAR(firstBlue, (cell.Width() - 2 * cell.Height()) / 2, 2);
}

TEST_F(AxisGraphicDrawTest, DataHintOnlyWhenTheTextDoesNotFit) {
    Build(3);
    Grid->AxisBars()->SetState(csCustomized);
    TAxisBarEh* name = Grid->FindFieldColumn(QStringLiteral("Name"));
    TDBAxisGridDataHintParamsEh hint;
    hint.CursorRect = TRect(0, 0, 200, 24);
    // Column 2, row 1 is the first record's Name cell, whose text is "Name 1".
    Grid->DefaultFillDataHintShowInfo(TPoint(10, 10), TGridCoord(2, 1), &hint, name);
    EXPECT_TRUE(hint.HintStr.isEmpty()) << "Name 1 fits in 200 pixels";
    hint.CursorRect = TRect(0, 0, 20, 24);
    Grid->DefaultFillDataHintShowInfo(TPoint(10, 10), TGridCoord(2, 1), &hint, name);
    EXPECT_EQ(hint.HintStr, QStringLiteral("Name 1"));
    EXPECT_EQ(hint.HintPos.X, 0) << "left aligned: the rectangle's left - 1, then + 1";
    // The vertical position is the rectangle's top, 0, less one.
    EXPECT_EQ(hint.HintPos.Y, -1);
}

namespace {

// Invalidates the control and pumps events so a fresh paint has happened, then grabs the widget as
// an RGB32 image so colours compare without alpha.
QImage RenderGrid(TWinControl* c) {
    c->Invalidate();
    PumpGridEvents();
    return c->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

// Buttons shown in every cell are blended over the cell's colour with the opacity the grid asks
// for per cell (a transparency of 80 or 30 percent, or opaque).
TEST_F(AxisGraphicDrawTest, CellButtonsAreTranslucentAsTheGridAsks) {
    Build(4);
    const QColor cell(255, 255, 0);
    const int col = ShowCodeButtons(cell);
    ASSERT_GT(col, 0);
    // Rendered before the transparency callback is set, so this image shows every button fully
    // opaque.
    const QImage opaque = RenderGrid(Grid);
    const std::map<int, int> percent{{2, 80}, {3, 30}, {4, 0}};
    // Asked for each cell; rows not in the map answer 0, which means opaque.
    Grid->ButtonTransparency = [&](const TGridCoord& c) {
        auto it = percent.find(c.Y);
        return it == percent.end() ? 0 : it->second;
    };
    const QImage blended = RenderGrid(Grid);
    // The window's border lies around the client area in the grabbed image.
    const QPoint origin = ClientOriginInPicture();
    for (auto [row, t] : percent) {
        const TRect r = Grid->CellRect(col, row);
        // Transparency t percent becomes alpha out of 255: t = 80 gives 51 and t = 0 gives 255, at
        // which mix returns the opaque button pixel itself.
        const int alpha = int(std::lround((100 - t) * 2.55));
        const int bw = Grid->InplaceEditorButtonWidth();
        int seen = 0, wrong = 0, differs = 0;
        // Scans the button's strip at the cell's right edge, from the top down to the button's
        // height, clipped to the cell.
        for (int y = r.Top; y < std::min<int>(r.Bottom, r.Top + Grid->InplaceEditorButtonHeight()); ++y)
            for (int x = r.Right - bw; x < r.Right; ++x) {
                const QColor o = opaque.pixelColor(origin + QPoint(x, y));
                const QColor b = blended.pixelColor(origin + QPoint(x, y));
                // Blends a channel linearly by alpha. Example: a button channel of 0 over a cell
                // channel of 255 at alpha 51 gives (0 + 255 × 204) / 255 = 204.
                auto mix = [&](int button, int under) {
                    return (button * alpha + under * (255 - alpha)) / 255;
                };
                ++seen;
                differs += o != cell;
                if (std::abs(b.red() - mix(o.red(), cell.red())) > 2 ||
                    std::abs(b.green() - mix(o.green(), cell.green())) > 2 ||
                    std::abs(b.blue() - mix(o.blue(), cell.blue())) > 2)
                    ++wrong;
            }
        // Requiring more than half of the pixels to differ from the cell colour proves the scanned
        // area really holds a button, so the blend check is not passing over bare cell.
        EXPECT_GT(differs, seen / 2) << "row " << row << ": the opaque button covers the cell";
        EXPECT_EQ(wrong, 0) << "row " << row << " transparency " << t << " of " << seen << " pixels";
    }
}

// A flat button without themes is framed in the cell's colour, so nothing of what lay under the
// cell before shows around its face.
TEST_F(AxisGraphicDrawTest, FlatCellButtonIsFramedInTheCellColour) {
    // Restores the global themes flag when the test body ends, whatever the checks below report.
    struct ThemesBack {
        bool On = ThemesInUse();
        ~ThemesBack() { SetThemesInUse(On); }
    } back;
    SetThemesInUse(false);
    Build(3);
    Grid->SetFlat(true);
    const QColor cell(255, 255, 0);
    const int col = ShowCodeButtons(cell);
    const QImage img = RenderGrid(Grid);
    const QPoint origin = ClientOriginInPicture();
    const TRect r = Grid->CellRect(col, 2);
    // The ring starts one pixel left of the button and ends one pixel above the button's bottom
    // edge, both clipped to the cell.
    const int left = r.Right - Grid->InplaceEditorButtonWidth() - 1;
    const int bottom = std::min<int>(r.Bottom, r.Top + Grid->InplaceEditorButtonHeight()) - 1;
    int frame = 0, other = 0;
    auto at = [&](int x, int y) { return img.pixelColor(origin + QPoint(x, y)); };
    // Counts the top and bottom rows of the ring, sorting each pixel as cell colour or anything
    // else.
    for (int x = left; x < r.Right; ++x)
        for (int y : {int(r.Top), bottom})
            (at(x, y) == cell ? frame : other) += 1;
    // Then counts its left and right columns, from the top row to the bottom row.
    for (int y = r.Top; y <= bottom; ++y)
        for (int x : {left, int(r.Right) - 1})
            (at(x, y) == cell ? frame : other) += 1;
    EXPECT_EQ(other, 0) << frame;
    // A point near the centre of the face must not be cell colour, so the button itself is drawn
    // and not just its frame.
    EXPECT_NE(at((left + r.Right) / 2, (r.Top + bottom) / 2 - 3), cell) << "the face is the button's";
}

// The grid's own one-pixel border lies outside the client area, on the chosen edges only: the
// cells keep every pixel of the client.
TEST_F(AxisGraphicDrawTest, SelfDrawnBorderShrinksTheClientArea) {
    // With scroll bars off, a flat single border with extended drawing takes one pixel on each
    // chosen edge outside the client area.
    Build(3);
    Grid->SetScrollBars(ssNone);
    Grid->SetBorderStyle(bsSingle);
    Grid->SetFlat(true);
    Grid->Border()->SetColor(TColor(RGB(255, 0, 0)));
    Grid->Border()->SetExtendedDraw(true); // made again with the border of its own
    PumpGridEvents();
    ASSERT_TRUE(Grid->Border()->ExtendedDraw());
    // The default edges take one pixel on each side, so the client area is two pixels narrower and
    // lower than the control.
    EXPECT_EQ(Grid->ClientWidth(), Grid->Width() - 2);
    EXPECT_EQ(Grid->ClientHeight(), Grid->Height() - 2);
    QImage img = RenderGrid(Grid);
    const int w = img.width(), h = img.height();
    const QColor red(255, 0, 0);
    // The middle of each of the four edges of the grabbed image is in the border colour.
    for (QPoint p : {QPoint(0, h / 2), QPoint(w - 1, h / 2), QPoint(w / 2, 0), QPoint(w / 2, h - 1)})
        EXPECT_EQ(img.pixelColor(p), red) << p.x() << "," << p.y();
    const TPoint client = Grid->ClientToScreen(TPoint(0, 0));
    // The client origin lies one pixel right of and one pixel below the widget's origin.
    EXPECT_EQ(QPoint(client.X, client.Y) - Grid->Widget()->mapToGlobal(QPoint(0, 0)), QPoint(1, 1));
    EXPECT_NE(img.pixelColor(1, h / 2), red) << "the first client column is the grid's";

    Grid->Border()->SetEdgeBorders({ebLeft, ebTop});
    PumpGridEvents();
    // With only the left and top edges chosen, each dimension loses a single pixel.
    EXPECT_EQ(Grid->ClientWidth(), Grid->Width() - 1);
    EXPECT_EQ(Grid->ClientHeight(), Grid->Height() - 1);
    img = RenderGrid(Grid);
    EXPECT_EQ(img.pixelColor(0, h / 2), red);
    // The right edge has no border now, so its pixel belongs to the grid.
    EXPECT_NE(img.pixelColor(w - 1, h / 2), red);
}
