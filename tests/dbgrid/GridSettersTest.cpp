// Properties a program writes on the data grid and on its appearance objects: the object
// properties copy the given object into the grid's own one, with the repaint or the new layout
// the change needs, and what was written is stored with the form and read back.

#include "DBGridTestFixture.h"
#include "PaintSpy.h"
#include "StreamText.h"

#include "lib/dbgrid/DBGridEh.h"
#include "lib/dbgrid/DBGridEhParams.h"

#include "platform/classes/ComponentStreams.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/Menus.h"

#include <gtest/gtest.h>

#include <QPaintEvent>
#include <QRegion>

#include <functional>

namespace {

struct Setters : DBGridFormFixture<TDBGridEh> {
    Setters() : DBGridFormFixture(360, 300) {}
};

} // namespace

// Each object property takes a copy of the given object's settings (stored flags and a font of
// its own included) into the grid's object, which stays; the grid repaints, and lays out anew
// where sizes may change. The copies are stored with the form and read back.
TEST_F(Setters, ObjectPropertiesCopyIntoTheGridsOwnObjects) {
    UseTable(5);
    auto* other = Create<TDBGridEh>(Form);
    TDBGridTitleParamsEh* t = other->TitleParams();
    t->SetRowHeight(30);
    t->SetColor(other->FixedColor()); // the default value, assigned: stored all the same
    t->SetVertLines(false);
    t->SetSortMarkerStyle(smstSolidEh);
    t->SetBorderInFillStyle(true);
    t->Font()->SetSize(14);
    ASSERT_FALSE(t->ParentFont());
    TDBGridIndicatorParamsEh* ind = other->IndicatorParams();
    ind->SetColor(clAqua);
    ind->SetHorzLines(false);
    ind->SetRecNoShowStep(3);
    TDBGridFooterParamsEh* foot = other->FooterParams();
    foot->SetColor(clInfoBk);
    foot->SetRowLines(2);
    foot->SetVertLines(false);
    other->TreeViewParams()->SetGlyphStyle(tvgsClassicEh);
    other->TreeViewParams()->SetShowTreeLines(false);
    TGridEmptyDataInfoEh* empty = other->EmptyDataInfo();
    empty->SetActive(true);
    empty->SetText(QStringLiteral("Пусто"));
    empty->Font()->SetColor(clRed);
    ASSERT_FALSE(empty->ParentFont());
    other->ColumnDefValues()->SetAlwaysShowEditButton(true);
    TFont font;
    font.SetName(QStringLiteral("Courier New"));
    font.SetSize(13);

    const struct Case {
        const char* Name;
        std::function<void()> Set;
        std::function<TPersistent*()> Own;
        bool Layout; // sizes may change: the layout is rebuilt
    } cases[] = {
        {"TitleParams", [&] { Grid->SetTitleParams(t); }, [&] { return Grid->TitleParams(); }, true},
        {"IndicatorParams", [&] { Grid->SetIndicatorParams(ind); }, [&] { return Grid->IndicatorParams(); },
         false},
        {"FooterParams", [&] { Grid->SetFooterParams(foot); }, [&] { return Grid->FooterParams(); }, true},
        {"TreeViewParams", [&] { Grid->SetTreeViewParams(other->TreeViewParams()); },
         [&] { return Grid->TreeViewParams(); }, false},
        {"EmptyDataInfo", [&] { Grid->SetEmptyDataInfo(empty); }, [&] { return Grid->EmptyDataInfo(); },
         false},
        {"ColumnDefValues", [&] { Grid->SetColumnDefValues(other->ColumnDefValues()); },
         [&] { return Grid->ColumnDefValues(); }, false},
        {"TitleFont", [&] { Grid->SetTitleFont(&font); }, [&] { return Grid->TitleFont(); }, true},
        {"FooterFont", [&] { Grid->SetFooterFont(&font); }, [&] { return Grid->FooterFont(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Pump();
        TPersistent* own = c.Own();
        PaintSpy spy(Grid->Widget());
        const int rebuilds = Grid->RebuildCount();
        c.Set();
        Pump();
        EXPECT_EQ(c.Own(), own) << "the grid keeps its own object";
        EXPECT_FALSE(spy.Painted.isEmpty()) << "repainted";
        if (c.Layout) {
            EXPECT_GT(Grid->RebuildCount(), rebuilds) << "laid out anew";
        }
    }

    auto check = [&](TDBGridEh* g) {
        TDBGridTitleParamsEh* gt = g->TitleParams();
        EXPECT_EQ(gt->RowHeight(), 30);
        EXPECT_TRUE(gt->ColorStored());
        EXPECT_FALSE(gt->VertLines());
        EXPECT_TRUE(gt->VertLinesStored());
        EXPECT_EQ(gt->SortMarkerStyle(), smstSolidEh);
        EXPECT_TRUE(gt->BorderInFillStyle());
        EXPECT_FALSE(gt->ParentFont());
        EXPECT_EQ(g->IndicatorParams()->Color(), clAqua);
        EXPECT_FALSE(g->IndicatorParams()->HorzLines());
        EXPECT_EQ(g->IndicatorParams()->RecNoShowStep(), 3);
        EXPECT_EQ(g->FooterParams()->Color(), clInfoBk);
        EXPECT_EQ(g->FooterParams()->RowLines(), 2);
        EXPECT_FALSE(g->FooterParams()->VertLines());
        EXPECT_FALSE(g->FooterParams()->ParentFont());
        EXPECT_EQ(g->TreeViewParams()->GlyphStyle(), tvgsClassicEh);
        EXPECT_FALSE(g->TreeViewParams()->ShowTreeLines());
        EXPECT_TRUE(g->EmptyDataInfo()->Active());
        EXPECT_EQ(g->EmptyDataInfo()->Text(), QStringLiteral("Пусто"));
        EXPECT_EQ(g->EmptyDataInfo()->Font()->Color(), clRed);
        EXPECT_FALSE(g->EmptyDataInfo()->ParentFont());
        EXPECT_TRUE(g->ColumnDefValues()->AlwaysShowEditButton());
        // TitleFont and FooterFont were written last: the parameter objects' fonts are theirs.
        EXPECT_EQ(gt->Font()->Name(), QStringLiteral("Courier New"));
        EXPECT_EQ(gt->Font()->Size(), 13);
        EXPECT_EQ(g->FooterParams()->Font()->Size(), 13);
    };
    {
        SCOPED_TRACE("after the assignments");
        check(Grid);
    }
    // The source objects are not shared: changing them later leaves the grid alone.
    t->SetRowHeight(40);
    empty->SetText(QStringLiteral("Другое"));
    EXPECT_EQ(Grid->TitleParams()->RowHeight(), 30);
    EXPECT_EQ(Grid->EmptyDataInfo()->Text(), QStringLiteral("Пусто"));

    TMemoryStream bin;
    WriteComponent(&bin, Grid);
    const String text = StreamText(Grid);
    Grid->SetName(QStringLiteral("Grid0"));
    CheckReadBack(bin, text, check);

    // A parameter object of another kind is refused, and the grid's own stays as it was.
    EXPECT_THROW(Grid->TitleParams()->Assign(other->IndicatorParams()), EConvertError);
    EXPECT_EQ(Grid->TitleParams()->RowHeight(), 30);
}

// The line colours of the grid are stored once assigned and read back; those left to follow
// the colour scheme stay out of the form.
TEST_F(Setters, AssignedLineColoursAreStoredWithTheForm) {
    TDBGridLineParamsEh* lines = Grid->GridLineParams();
    const TColor brightBefore = lines->BrightColor();
    lines->SetDarkColor(clRed);
    lines->SetDataVertColor(clGreen);
    lines->SetDataHorzColor(clBlue);
    const String text = StreamText(Grid);
    for (const auto& [name, color] : {std::pair{"DarkColor", clRed}, std::pair{"DataVertColor", clGreen},
                                      std::pair{"DataHorzColor", clBlue}})
        EXPECT_EQ(
            text.count(QStringLiteral("GridLineParams.%1 = %2").arg(QLatin1String(name)).arg(int(color))), 1)
            << name << " written once\n"
            << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String("BrightColor"))) << "not assigned";

    TMemoryStream bin;
    WriteComponent(&bin, Grid);
    Grid->SetName(QStringLiteral("Grid0"));
    CheckReadBack(bin, text, [&](TDBGridEh* g) {
        TDBGridLineParamsEh* l = g->GridLineParams();
        EXPECT_EQ(l->DarkColor(), clRed);
        EXPECT_EQ(l->DataVertColor(), clGreen);
        EXPECT_EQ(l->DataHorzColor(), clBlue);
        EXPECT_EQ(l->BrightColor(), brightBefore);
    });
}

// A menu given to the grid's title objects is forgotten when it is freed, wherever it belongs, so
// that no title press reaches a freed menu.
TEST_F(Setters, FreedMenusAreForgotten) {
    const struct Case {
        const char* Name;
        std::function<void(TPopupMenu*)> Set;
        std::function<TPopupMenu*()> Get;
    } cases[] = {
        {"IndicatorTitle.DropdownMenu", [&](TPopupMenu* m) { Grid->IndicatorTitle()->SetDropdownMenu(m); },
         [&] { return Grid->IndicatorTitle()->DropdownMenu(); }},
        {"TitleParams.PopupMenu", [&](TPopupMenu* m) { Grid->TitleParams()->SetPopupMenu(m); },
         [&] { return Grid->TitleParams()->PopupMenu(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Owned elsewhere: the grid does not hear of it through a shared owner.
        auto* menu = new TPopupMenu(nullptr);
        c.Set(menu);
        EXPECT_EQ(c.Get(), menu);
        menu->Free();
        EXPECT_EQ(c.Get(), nullptr);
    }
}

// A title image list freed while the titles use it is let go of without asking the dying list
// anything (it has already dropped the titles' change link); the titles lay out and paint
// without it.
TEST_F(Setters, FreedTitleImagesAreForgotten) {
    UseTable(3);
    auto* images = new TImageList(Form);
    images->SetSize(16, 16);
    Grid->TitleParams()->SetImages(images);
    Grid->Columns()->Columns(0)->Title()->SetImageIndex(0);
    Pump();
    delete images; // the form, its owner, hears of it after the list's own part is gone
    EXPECT_EQ(Grid->TitleParams()->Images(), nullptr);
    EXPECT_EQ(Grid->TitleImages(), nullptr);
    Grid->Repaint();
    Pump();
}

// DefaultDrawing answers the data grid's own flag, on for a new grid; writing it repaints, and
// the off value is stored with the form.
TEST_F(Setters, DefaultDrawingIsTheGridsOwnFlag) {
    UseTable(3);
    EXPECT_TRUE(Grid->DefaultDrawing());
    PaintSpy spy(Grid->Widget());
    Grid->SetDefaultDrawing(false);
    Pump();
    EXPECT_FALSE(Grid->DefaultDrawing());
    EXPECT_FALSE(spy.Painted.isEmpty()) << "repainted";
    const String text = StreamText(Grid);
    EXPECT_TRUE(text.contains(QLatin1String("DefaultDrawing = False"))) << text.toStdString();

    TMemoryStream bin;
    WriteComponent(&bin, Grid);
    Grid->SetName(QStringLiteral("Grid0"));
    CheckReadBack(bin, text, [](TDBGridEh* g) { EXPECT_FALSE(g->DefaultDrawing()); });
}
