// The cursor follows the control under the pointer: a shape a control sets stays on it only while
// the control still asks for it, with and without a window manager.

#include "X11DbGridFixture.h"

#include "platform/ui/ExtCtrls.h"

using namespace xinput;

namespace {

class X11Cursor : public XInputTest {};
using X11CursorWm = UnderWindowManager<X11Cursor>;

} // namespace

// The corner between a data grid's panel scroll bars is the form's size grip while the grid fills
// the form: the diagonal sizing cursor shows there. Once the grid no longer reaches the form's
// corner the same panel is a plain square, and the pointer there shows the arrow.
TEST_P(X11CursorWm, SizeGripCursorGoesWhenTheGridLeavesTheFormsCorner) {
    ShowForm(420, 300);
    const DbGridOnForm g = PlaceIdNameQtyGrid(Form, 30);
    g.Grid->SetAlign(alClient);
    g.Grid->HorzScrollBar()->ExtraPanel()->SetVisible(true);
    Settle();
    TWinControl* corner = g.Grid->CornerScrollBarPanelControl();
    ASSERT_TRUE(corner && corner->Showing());
    const QPoint middle(corner->Width() / 2, corner->Height() / 2);
    MoveTo(corner, middle);
    EXPECT_TRUE(WaitUntil([] { return CursorShown() == Qt::SizeFDiagCursor; })) << CursorShown();
    MoveTo(g.Grid, ShownCell(g.Grid, 1, 1));
    EXPECT_TRUE(WaitUntil([] { return CursorShown() == Qt::ArrowCursor; })) << CursorShown();
    MoveTo(corner, middle);
    ASSERT_TRUE(WaitUntil([] { return CursorShown() == Qt::SizeFDiagCursor; })) << CursorShown();

    // The grid shrinks under the resting pointer; the pointer then moves over its corner again.
    g.Grid->SetAlign(alNone);
    g.Grid->SetBounds(10, 10, 300, 200);
    Settle();
    ASSERT_TRUE(corner->Showing());
    MoveTo(corner, middle);
    MoveTo(corner, middle + QPoint(1, 1));
    EXPECT_TRUE(WaitUntil([] { return CursorShown() == Qt::ArrowCursor; })) << CursorShown();
}

// A control's Cursor changed while the pointer rests on it shows at once; set back to the default
// the window's own cursor shows again.
TEST_P(X11CursorWm, ControlsCursorShowsAtOnceAndGoesBack) {
    ShowForm(300, 200);
    auto* panel = Create<TPanel>(Form);
    panel->SetParent(Form);
    panel->SetBounds(20, 20, 150, 100);
    Settle();
    MoveTo(panel, {40, 40});
    EXPECT_EQ(CursorShown(), Qt::ArrowCursor);
    panel->SetCursor(crHandPoint);
    EXPECT_TRUE(WaitUntil([] { return CursorShown() == Qt::PointingHandCursor; })) << CursorShown();
    panel->SetCursor(crDefault);
    EXPECT_TRUE(WaitUntil([] { return CursorShown() == Qt::ArrowCursor; })) << CursorShown();
    panel->SetCursor(crSizeNS);
    MoveTo(panel, {41, 40});
    EXPECT_TRUE(WaitUntil([] { return CursorShown() == Qt::SizeVerCursor; })) << CursorShown();
    // Off the panel, onto the form: the form's own.
    MoveTo(Form, {250, 170});
    EXPECT_TRUE(WaitUntil([] { return CursorShown() == Qt::ArrowCursor; })) << CursorShown();
}

// A cell editor with a drop-down button shows the arrow over the button and the text cursor over
// its text, as often as the pointer goes from one to the other.
TEST_P(X11CursorWm, CellEditorShowsTheArrowOnlyBesideItsText) {
    ShowForm(520, 340);
    const DbGridOnForm g = PlaceIdNameQtyGrid(Form, 5);
    g.Grid->Columns()->Columns(1)->PickList()->Add(QStringLiteral("Other"));
    Settle();
    TInplaceEdit* editor = OpenTopRowEditor(g.Grid, 1);
    ASSERT_NE(editor, nullptr);
    const QPoint button(editor->Width() - 6, editor->Height() / 2), text(12, editor->Height() / 2);
    for (int i = 0; i < 2; ++i) {
        MoveTo(editor, button);
        EXPECT_TRUE(WaitUntil([] { return CursorShown() == Qt::ArrowCursor; })) << CursorShown();
        MoveTo(editor, text);
        EXPECT_TRUE(WaitUntil([] { return CursorShown() == Qt::IBeamCursor; })) << CursorShown();
    }
}

INSTANTIATE_TEST_SUITE_P(, X11CursorWm, ::testing::Values("", "openbox"), WindowManagerName);
