// Keys extending a rectangle of cells, and the standard edit actions (cut, paste, delete) reaching
// the grid: what they do, when they are enabled, and that an unfocused grid leaves them alone.

#include "DBGridTestFixture.h"

#include "lib/dbgrid/DBGridEhSelection.h"

#include "platform/ui/Clipbrd.h"
#include "platform/ui/StdCtrls.h"

#include <vector>

namespace {

struct EditActionsTest : MultiSelectGridFixture {
    void SetUp() override {
        MultiSelectGridFixture::SetUp();
        Grid->SetEditActions(TDBGridEhEditActions{geaCutEh, geaCopyEh, geaPasteEh, geaDeleteEh, geaSelectAllEh});
        Grid->SetFocus();
        Pump();
    }
    int IdAt(const TBookmark& B) {
        const TBookmark keep = Table->Bookmark();
        Table->SetBookmark(B);
        const int id = Table->FieldByName(QStringLiteral("ID"))->AsInteger();
        Table->SetBookmark(keep);
        return id;
    }
    int CurrentId() { return Table->FieldByName(QStringLiteral("ID"))->AsInteger(); }
    std::vector<int> Ids() {
        std::vector<int> v;
        Table->First();
        for (; !Table->Eof(); Table->Next())
            v.push_back(Table->FieldByName(QStringLiteral("ID"))->AsInteger());
        return v;
    }
};

// The cell path of the keyboard selection: the rectangle is anchored at the cell the run starts
// on and its other corner follows the record, also to the first and the last record.
TEST_F(EditActionsTest, KeysExtendARectangleFromTheStartCell) {
    BookmarkOf(3);
    Grid->SetSelectedIndex(1);
    // A record selection of another kind gives way to the rectangle.
    Grid->SelectedRows()->SetCurrentRowSelected(true);
    ASSERT_EQ(Sel()->SelectionType(), gstRecordBookmarks);

    const struct {
        const char* name;
        int distance;
        bool toEnd;
        int top, bottom, current;
    } steps[] = {
        {"two down", 2, false, 3, 5, 5},
        {"back one", -1, false, 3, 4, 4},
        {"to the last record", 1, true, 3, 6, 6},
        {"to the first record", -1, true, 1, 3, 1},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        Grid->MoveAndSelect(true, s.distance, false, s.toEnd);
        ASSERT_EQ(Sel()->SelectionType(), gstRectangle);
        EXPECT_EQ(Grid->SelectedRows()->Count(), 0);
        EXPECT_EQ(IdAt(Sel()->Rect()->TopRow()), s.top);
        EXPECT_EQ(IdAt(Sel()->Rect()->BottomRow()), s.bottom);
        EXPECT_EQ(Sel()->Rect()->LeftCol(), 1);
        EXPECT_EQ(Sel()->Rect()->RightCol(), 1);
        EXPECT_EQ(CurrentId(), s.current);
    }
    // Back on the anchor the rectangle is a single cell: no selection.
    Grid->MoveAndSelect(true, 2, false, false);
    EXPECT_EQ(CurrentId(), 3);
    EXPECT_EQ(Sel()->SelectionType(), gstNon);

    // Without rectangles allowed the record only moves.
    Grid->SetAllowedSelections(TDBGridEhAllowedSelections{gstRecordBookmarks, gstAll});
    Grid->MoveAndSelect(true, 2, false, false);
    EXPECT_EQ(CurrentId(), 5);
    EXPECT_EQ(Sel()->SelectionType(), gstNon);
}

TEST_F(EditActionsTest, CutPasteAndDeleteRunOnTheFocusedGridAndFollowTheirChecks) {
    auto* cut = new TEditCut(Form);
    auto* paste = new TEditPaste(Form);
    auto* del = new TEditDelete(Form);

    // Delete: the selected records go, after the question.
    BookmarkOf(2);
    Grid->SelectedRows()->SetCurrentRowSelected(true);
    BookmarkOf(4);
    Grid->SelectedRows()->SetCurrentRowSelected(true);
    EXPECT_TRUE(Grid->UpdateAction(del));
    EXPECT_TRUE(del->Enabled());
    EXPECT_TRUE(Grid->ExecuteAction(del));
    EXPECT_EQ(Ids(), (std::vector<int>{1, 3, 5, 6}));
    ASSERT_TRUE(Grid->Options().Contains(dgConfirmDelete));
    EXPECT_EQ(Questions.size(), 1u);

    // Nothing selected: delete and cut are disabled and do nothing.
    ASSERT_EQ(Sel()->SelectionType(), gstNon);
    EXPECT_TRUE(Grid->UpdateAction(del));
    EXPECT_FALSE(del->Enabled());
    EXPECT_TRUE(Grid->UpdateAction(cut));
    EXPECT_FALSE(cut->Enabled());
    EXPECT_FALSE(Grid->ExecuteAction(cut));
    EXPECT_EQ(Ids(), (std::vector<int>{1, 3, 5, 6}));

    // Cut: the selected record goes to the clipboard, then out of the table.
    BookmarkOf(3);
    Grid->SelectedRows()->SetCurrentRowSelected(true);
    Clipboard()->Clear();
    EXPECT_TRUE(Grid->UpdateAction(cut));
    EXPECT_TRUE(cut->Enabled());
    EXPECT_TRUE(Grid->ExecuteAction(cut));
    EXPECT_TRUE(Clipboard()->AsText().contains(QStringLiteral("Name 3")));
    EXPECT_EQ(Ids(), (std::vector<int>{1, 5, 6}));

    // Paste: the clipboard's text goes into the current cell.
    BookmarkOf(5);
    Grid->SetSelectedIndex(1);
    Clipboard()->SetAsText(QStringLiteral("Pasted"));
    EXPECT_TRUE(Grid->UpdateAction(paste));
    EXPECT_TRUE(paste->Enabled());
    EXPECT_TRUE(Grid->ExecuteAction(paste));
    EXPECT_EQ(Table->State(), dsBrowse); // the paste posts its record
    BookmarkOf(5);
    EXPECT_EQ(Table->FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("Pasted"));
    // A read-only grid takes no paste.
    Grid->SetReadOnly(true);
    EXPECT_TRUE(Grid->UpdateAction(paste));
    EXPECT_FALSE(paste->Enabled());
    EXPECT_FALSE(Grid->ExecuteAction(paste));
    Grid->SetReadOnly(false);

    // An action the grid does not offer is left to others.
    Grid->SetEditActions(TDBGridEhEditActions{geaCopyEh});
    paste->SetEnabled(false);
    EXPECT_FALSE(Grid->UpdateAction(paste));
    EXPECT_FALSE(paste->Enabled());
    EXPECT_FALSE(Grid->ExecuteAction(paste));
}

TEST_F(EditActionsTest, AnUnfocusedGridLeavesTheActionsAlone) {
    auto* other = new TEdit(Form);
    other->SetParent(Form);
    other->SetBounds(0, 320, 100, 24);
    other->SetFocus();
    Pump();
    ASSERT_FALSE(Grid->Focused());
    auto* del = new TEditDelete(Form);
    auto* cut = new TEditCut(Form);
    BookmarkOf(2);
    Grid->SelectedRows()->SetCurrentRowSelected(true);
    ASSERT_TRUE(Grid->CheckDeleteAction());
    del->SetEnabled(false);
    EXPECT_FALSE(Grid->UpdateAction(del));
    EXPECT_FALSE(del->Enabled()) << "not the grid's to decide";
    EXPECT_FALSE(Grid->ExecuteAction(del));
    EXPECT_FALSE(Grid->ExecuteAction(cut));
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

// Outside the insert state a paste changes existing values and needs the update right; a record
// being inserted takes a paste without it.
TEST_F(EditActionsTest, PasteIntoAnInsertedRecordNeedsNoUpdateRight) {
    Clipboard()->SetAsText(QStringLiteral("x"));
    TDBGridEhAllowedOperations ops = Grid->AllowedOperations();
    ops.Exclude(alopUpdateEh);
    Grid->SetAllowedOperations(ops);
    EXPECT_FALSE(Grid->CheckPasteAction());
    Table->Append();
    EXPECT_EQ(Table->State(), dsInsert);
    EXPECT_TRUE(Grid->CheckPasteAction());
    Table->Cancel();
    EXPECT_FALSE(Grid->CheckPasteAction());
}

} // namespace
