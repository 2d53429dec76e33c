// A handler that paints a cell itself through the grid's default cell painter, and the title
// tree's drawn marks being cleared for a subtree.

#include "DBGridTestFixture.h"

#include "lib/dbgrid/DBGridEhHeadTree.h"

#include <QImage>
#include <QWidget>

namespace {

class TDefaultDrawGrid : public TDBGridEh {
public:
    using TCustomDBGridEh::ResetHeadTreeDrawn;
    using TDBGridEh::TDBGridEh;
    void SetDefaultDrawing(bool Value) { FDefaultDrawing = Value; }
};

struct DefaultDrawTest : DBGridFormFixture<TDefaultDrawGrid> {
    void SetUp() override {
        DBGridFormFixture::SetUp();
        Table = Create<TMemTableEh>(Form);
        Table->FieldDefs()->Add(QStringLiteral("Name"), ftString, 20);
        Table->CreateDataSet();
        for (const char* name : {"WWWWWWWW", "MMMMMMMM"})
            Table->AppendRecord({Variant(QString::fromLatin1(name))});
        Source->SetDataSet(Table);
        Grid->SetDataSource(Source);
        Grid->Columns()->Columns(0)->SetWidth(150);
        Pump();
    }
};

// Without default drawing the cells are the handler's: one that fills its own colour and then
// asks for the default painting gets the text over that colour.
TEST_F(DefaultDrawTest, HandlerPaintsTheTextOverItsOwnBackground) {
    Grid->SetDefaultDrawing(false);
    Grid->OnDrawColumnCell = TDrawColumnEhCellEvent::Callable(
        [this](TObject*, const TRect& Rect, int DataCol, TColumnEh* Column, TGridDrawState State) {
            Grid->Canvas()->Brush()->SetColor(clRed);
            Grid->Canvas()->Font()->SetColor(clBlack);
            Grid->DefaultDrawColumnCell(Rect, DataCol, Column, State);
        });
    Grid->Invalidate();
    Pump();
    const QImage img = Grid->Widget()->grab().toImage();
    Grid->OnDrawColumnCell = TDrawColumnEhCellEvent();
    const TRect cell = Grid->CellRect(Grid->IndicatorOffset(), Grid->TopDataOffset() + 1);
    int red = 0, dark = 0;
    for (int y = cell.Top + 1; y < cell.Bottom - 1; ++y)
        for (int x = cell.Left + 1; x < cell.Right - 1; ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60) ++red;
            if (c.red() < 100 && c.green() < 100 && c.blue() < 100) ++dark;
        }
    EXPECT_GT(red, (cell.Width() - 2) * (cell.Height() - 2) / 2) << "the handler's background";
    EXPECT_GT(dark, 10) << "the default painter's text";
}

// The marks go from the node given and everything below it, not from its siblings.
TEST_F(DefaultDrawTest, ResetHeadTreeDrawnClearsOneSubtree) {
    THeadTreeNode root(QStringLiteral("root"), 10, 10);
    THeadTreeNode* a = root.AddChild(&root, QStringLiteral("a"), 10, 10);
    THeadTreeNode* a1 = root.AddChild(a, QStringLiteral("a1"), 10, 10);
    THeadTreeNode* a2 = root.AddChild(a, QStringLiteral("a2"), 10, 10);
    THeadTreeNode* a2x = root.AddChild(a2, QStringLiteral("a2x"), 10, 10);
    THeadTreeNode* b = root.AddChild(&root, QStringLiteral("b"), 10, 10);
    for (THeadTreeNode* n : {&root, a, a1, a2, a2x, b})
        n->Drawn = true;
    Grid->ResetHeadTreeDrawn(a);
    for (THeadTreeNode* n : {a, a1, a2, a2x})
        EXPECT_FALSE(n->Drawn) << n->Text.toStdString();
    EXPECT_TRUE(b->Drawn);
    EXPECT_TRUE(root.Drawn);
    Grid->ResetHeadTreeDrawn(nullptr);
}

} // namespace
