// Properties a program writes on the axis grid's objects and that a form stores: the line
// colours, the background picture, a column's and a title's menu and images, and the fields of
// the cell-parameter record.

#include "AxisGridFixture.h"
#include "StreamText.h"

#include "platform/classes/ComponentStreams.h"
#include "platform/classes/TypInfo.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/Menus.h"

// A component that stores a grid's appearance objects and columns the way the data grid does,
// with a menu and an image list beside it for the columns to refer to.
class TAxisSettersHolder : public TComponent {
    KVT_CLASS(TAxisSettersHolder, TComponent)
public:
    explicit TAxisSettersHolder(TComponent* AOwner) : TComponent(AOwner) {
        FGrid.reset(Create<TTestAxisGrid>(nullptr));
        Menu = Create<TPopupMenu>(this);
        Menu->SetName(QStringLiteral("Menu1"));
        Images = Create<TImageList>(this);
        Images->SetName(QStringLiteral("Images1"));
    }
    TTestAxisGrid* Grid() const { return FGrid.get(); }
    TDBAxisGridLineParamsEh* Lines() const {
        return static_cast<TDBAxisGridLineParamsEh*>(FGrid->GridLineColors());
    }
    void SetLines(TDBAxisGridLineParamsEh* Value) { FGrid->SetGridLineColors(Value); }
    TGridBackgroundDataEh* Background() const { return FGrid->BackgroundData(); }
    void SetBackground(TGridBackgroundDataEh* Value) { FGrid->BackgroundData()->Assign(Value); }
    TGridAxisBarsEh* Columns() const { return FGrid->AxisBars(); }
    void SetColumns(TGridAxisBarsEh* Value) { FGrid->SetAxisBars(Value); }

    TPopupMenu* Menu = nullptr;
    TImageList* Images = nullptr;

private:
    CompPtr<TTestAxisGrid> FGrid;
};

KVT_PUBLISHED(TAxisSettersHolder) {
    using C = TAxisSettersHolder;
    P.Prop("Background", &C::Background, &C::SetBackground);
    P.Prop("Columns", &C::Columns, &C::SetColumns);
    P.Prop("Lines", &C::Lines, &C::SetLines);
}

namespace {

QByteArray PictureBytes(TPicture* P) {
    TMemoryStream ms;
    P->SaveToStream(&ms);
    return QByteArray(static_cast<const char*>(ms.Memory()), int(ms.Size()));
}

// The line colours and the background picture a program set come back from the stream; colours
// left to the scheme and a background left alone are not written.
TEST(AxisSetters, LineColoursAndBackgroundAreStoredAndReadBack) {
    CompPtr<TAxisSettersHolder> h(Create<TAxisSettersHolder>(nullptr));
    h->SetName(QStringLiteral("Holder"));
    EXPECT_EQ(StreamText(h.get()).count(QLatin1String("Lines.")), 0);
    EXPECT_FALSE(StreamText(h.get()).contains(QLatin1String("Background.")));

    struct Case {
        const char* Name;
        void (TGridLineColorsEh::*Set)(TColor);
        TColor (TGridLineColorsEh::*Get)();
        TColor Value;
    } cases[] = {
        {"BrightColor", &TGridLineColorsEh::SetBrightColor, &TGridLineColorsEh::BrightColor, clRed},
        {"DarkColor", &TGridLineColorsEh::SetDarkColor, &TGridLineColorsEh::DarkColor, clNavy},
        {"DataHorzColor", &TGridLineColorsEh::SetDataHorzColor, &TGridLineColorsEh::DataHorzColor, clGreen},
    };
    for (const Case& c : cases)
        (h->Lines()->*c.Set)(c.Value);
    TGridBackgroundDataEh* bg = h->Background();
    bg->SetPlacement(ipTileEh);
    bg->SetHorzMargin(4);
    bg->SetVertMargin(6);
    bg->SetVisible(true);
    bg->Picture()->Bitmap()->SetSize(3, 2);
    bg->Picture()->Bitmap()->Canvas()->SetPixels(1, 1, clRed);

    const String text = StreamText(h.get());
    for (const char* line :
         {"Lines.BrightColor = ", "Lines.DarkColor = ", "Lines.DataHorzColor = ",
          "Background.Placement = ipTileEh", "Background.HorzMargin = 4", "Background.VertMargin = 6",
          "Background.Visible = True", "Background.Picture.Data = {"})
        EXPECT_TRUE(text.contains(QLatin1String(line))) << line << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String("DataVertColor")))
        << "a colour left to the scheme is not stored";

    TMemoryStream bin;
    WriteComponent(&bin, h.get());
    bin.SetPosition(0);
    CompPtr<TAxisSettersHolder> copy(Create<TAxisSettersHolder>(nullptr));
    ReadComponent(&bin, copy.get());
    for (const Case& c : cases)
        EXPECT_EQ((copy->Lines()->*c.Get)(), c.Value) << c.Name;
    TGridBackgroundDataEh* back = copy->Background();
    EXPECT_EQ(back->Placement(), ipTileEh);
    EXPECT_EQ(back->HorzMargin(), 4);
    EXPECT_EQ(back->VertMargin(), 6);
    EXPECT_TRUE(back->Visible());
    EXPECT_EQ(back->Picture()->Width(), 3);
    EXPECT_EQ(back->Picture()->Height(), 2);
    EXPECT_EQ(PictureBytes(back->Picture()), PictureBytes(bg->Picture()));
}

// A column's menu and image list and its title's menu are stored by name and found again among
// the components of the form that is read.
TEST(AxisSetters, ColumnAndTitleReferencesAreStoredAndReadBack) {
    CompPtr<TAxisSettersHolder> h(Create<TAxisSettersHolder>(nullptr));
    h->SetName(QStringLiteral("Holder"));
    TAxisBarEh* col = h->Columns()->Add();
    col->SetFieldName(QStringLiteral("Name"));
    h->Columns()->Add()->SetFieldName(QStringLiteral("Plain"));
    col->SetPopupMenu(h->Menu);
    col->SetImageList(h->Images);
    col->Title()->SetPopupMenu(h->Menu);

    const String text = StreamText(h.get());
    for (const char* line : {"PopupMenu = Menu1", "ImageList = Images1", "Title.PopupMenu = Menu1"})
        EXPECT_TRUE(text.contains(QLatin1String(line))) << line << "\n" << text.toStdString();
    EXPECT_EQ(text.count(QLatin1String("PopupMenu =")), 2) << "a column without a menu writes none";

    TMemoryStream bin;
    WriteComponent(&bin, h.get());
    bin.SetPosition(0);
    CompPtr<TAxisSettersHolder> copy(Create<TAxisSettersHolder>(nullptr));
    ReadComponent(&bin, copy.get());
    ASSERT_EQ(copy->Columns()->Count(), 2);
    TAxisBarEh* back = copy->Columns()->AxisBar(0);
    EXPECT_EQ(back->PopupMenu(), copy->Menu);
    EXPECT_EQ(back->ImageList(), copy->Images);
    EXPECT_EQ(back->Title()->PopupMenu(), copy->Menu);
    EXPECT_EQ(copy->Columns()->AxisBar(1)->PopupMenu(), nullptr);
    EXPECT_EQ(copy->Columns()->AxisBar(1)->ImageList(), nullptr);
}

} // namespace
