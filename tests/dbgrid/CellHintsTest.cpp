// Hints of the data grid's cells, asked for with the messages the hint manager sends: the pause,
// a title's own hint, title tool tips and data hints.

#include "DBGridTestFixture.h"

#include "platform/ui/Controls.h"

#include "lib/dbgrid/DBGridEhGrouping.h"
#include "lib/dbgrid/DBGridEhRowPanel.h"

#include <QImage>
#include <QPainter>
#include <QScopeGuard>
#include <QWidget>

#include <memory>
#include <vector>

class CellHintsTest : public DBGridFormFixture<TDBGridEh> {
protected:
    void SetUp() override {
        DBGridFormFixture::SetUp();
        UseTable(5, QStringLiteral("Long name text %1"));
        Grid->Columns()->SetState(csCustomized);
        Grid->SetHint(QStringLiteral("grid hint"));
        Pump();
    }
    TColumnEh* Name() { return Grid->Columns()->Columns(1); }
    TPoint Centre(int ACol, int ARow) {
        const TRect r = Grid->CellRect(ACol, ARow);
        return TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    }
    // The grid answers for the point its last hit test saw, as the mouse leaves it.
    void HitTest(TPoint p) {
        const TPoint s = Grid->ClientToScreen(p);
        Grid->Perform(WM_NCHITTEST, 0, PointToLParam(s.X, s.Y));
    }
    int PauseAt(TPoint p) {
        HitTest(p);
        int pause = -1;
        Grid->Perform(CM_HINTSHOWPAUSE, 0, LPARAM(&pause));
        return pause;
    }
    THintInfo HintAt(TPoint p) {
        HitTest(p);
        THintInfo info;
        info.HintControl = Grid;
        info.HintWindowClass = &THintWindow::StaticClassInfo();
        info.CursorPos = p;
        info.HintPos = Grid->ClientToScreen(TPoint{p.X, p.Y + 20});
        info.HintMaxWidth = Screen->Width(); // as the hint manager asks
        info.HintStr = Grid->Hint();
        info.CursorRect = Grid->ClientRect();
        Grid->Perform(CM_HINTSHOW, 0, LPARAM(&info));
        return info;
    }
    static bool IsToolTip(const THintInfo& i) {
        return i.HintWindowClass == &TGridToolTipsWindowEh::StaticClassInfo();
    }
};

TEST_F(CellHintsTest, PauseIsZeroOverToolTipCellsUnlessAHandlerDecides) {
    const int appPause = Application->HintPause();
    const TPoint title = Centre(2, 0), data = Centre(2, 1);
    EXPECT_EQ(PauseAt(title), appPause);
    EXPECT_EQ(PauseAt(data), appPause);
    Name()->Title()->SetToolTips(true);
    Name()->SetToolTips(true);
    EXPECT_EQ(PauseAt(title), 0);
    EXPECT_EQ(PauseAt(data), 0);
    // A title with its own hint waits as usual.
    Name()->Title()->SetHint(QStringLiteral("Name of the row"));
    EXPECT_EQ(PauseAt(title), appPause);
    // A handler that processes the message has the last word; one that does not, none.
    bool process = true;
    Grid->OnHintShowPause = TDBGridEhHintShowPauseEvent::Callable(
        [&](TCustomDBGridEh*, TPoint, TGridCoord, TPoint, TColumnEh*, int& Pause, bool& Processed) {
            Pause = 777;
            Processed = process;
        });
    EXPECT_EQ(PauseAt(data), 777);
    process = false;
    EXPECT_EQ(PauseAt(data), 0);
}

TEST_F(CellHintsTest, TitleHintShowsItsShortPartEvenWithCtrlHeld) {
    Name()->Title()->SetHint(QStringLiteral("Short|The long part for the status bar"));
    Name()->Title()->SetToolTips(true);
    SetKeyDown(VK_CONTROL, true);
    const THintInfo i = HintAt(Centre(2, 0));
    SetKeyDown(VK_CONTROL, false);
    EXPECT_EQ(i.HintStr, QStringLiteral("Short"));
    EXPECT_FALSE(IsToolTip(i));
    EXPECT_EQ(i.CursorRect, Grid->CellRect(2, 0));
}

TEST_F(CellHintsTest, TitleToolTipShowsOnlyWhenTheCaptionDoesNotFit) {
    TColumnTitleEh* t = Name()->Title();
    t->SetToolTips(true);
    t->SetCaption(QStringLiteral("A caption far wider than its column"));
    Name()->SetWidth(60);
    Pump();
    THintInfo i = HintAt(Centre(2, 0));
    EXPECT_EQ(i.HintStr, t->Caption());
    EXPECT_TRUE(IsToolTip(i));
    EXPECT_NE(i.HintData, nullptr) << "the tool tip paints with the grid's hint font";

    t->SetCaption(QStringLiteral("Nm"));
    i = HintAt(Centre(2, 0));
    EXPECT_TRUE(i.HintStr.isEmpty()) << "a caption that fits needs no tool tip";

    // Holding Ctrl suppresses tool tips: the grid's own hint stays.
    t->SetCaption(QStringLiteral("A caption far wider than its column"));
    SetKeyDown(VK_CONTROL, true);
    i = HintAt(Centre(2, 0));
    SetKeyDown(VK_CONTROL, false);
    EXPECT_EQ(i.HintStr, QStringLiteral("grid hint"));
}

TEST_F(CellHintsTest, RightAlignedTitleCutByTheGridEdgeShowsItsToolTip) {
    // The last column runs past the grid's right edge; its short caption fits the visible part.
    TColumnEh* last = Grid->Columns()->Columns(2);
    last->Title()->SetToolTips(true);
    last->Title()->SetAlignment(taRightJustify);
    last->Title()->SetCaption(QStringLiteral("Qty"));
    Grid->Columns()->Columns(0)->SetWidth(150);
    Name()->SetWidth(200);
    last->SetWidth(400);
    Pump();
    const TRect r = Grid->CellRect(3, 0);
    ASSERT_LT(r.Right, r.Left + 400) << "the column must be cut by the grid";
    const THintInfo i = HintAt(TPoint{r.Left + 10, (r.Top + r.Bottom) / 2});
    EXPECT_EQ(i.HintStr, QStringLiteral("Qty"));
    EXPECT_TRUE(IsToolTip(i));
}

TEST_F(CellHintsTest, DataHintShowsTheFullTextUnlessAHandlerTakesIt) {
    Name()->SetWidth(50);
    Pump();
    const TPoint p = Centre(2, 2);
    EXPECT_TRUE(HintAt(p).HintStr.isEmpty()) << "a data cell without ToolTips shows no hint";

    Name()->SetToolTips(true);
    THintInfo i = HintAt(p);
    EXPECT_EQ(i.HintStr, QStringLiteral("Long name text 2"));
    EXPECT_TRUE(IsToolTip(i));

    SetKeyDown(VK_CONTROL, true);
    EXPECT_EQ(HintAt(p).HintStr, QStringLiteral("grid hint"));
    SetKeyDown(VK_CONTROL, false);

    // A handler that processes the hint without a text means no hint at all.
    Grid->OnDataHintShow = TDBGridEhDataHintShowEvent::Callable(
        [](TCustomDBGridEh*, TPoint, TGridCoord, TPoint, TColumnEh*, TDBGridEhDataHintParams*&,
           bool& Processed) { Processed = true; });
    EXPECT_TRUE(HintAt(p).HintStr.isEmpty());
    Grid->OnDataHintShow =
        TDBGridEhDataHintShowEvent::Callable([](TCustomDBGridEh*, TPoint, TGridCoord Cell, TPoint, TColumnEh*,
                                                TDBGridEhDataHintParams*& Params, bool& Processed) {
            Params->HintStr = QStringLiteral("row %1").arg(Cell.Y);
            Processed = true;
        });
    EXPECT_EQ(HintAt(p).HintStr, QStringLiteral("row 2"));
    Grid->OnDataHintShow = TDBGridEhDataHintShowEvent();
}

// The grid's handler makes the columns anew: the column the hint was asked for is gone, so its
// own handler is not asked and no hint shows; the next hint is the new column's.
TEST_F(CellHintsTest, GridsHandlerThatRemakesTheColumnsGivesNoHintOfTheGoneColumn) {
    Name()->SetWidth(50);
    Name()->SetToolTips(true);
    Pump();
    bool columnAsked = false;
    Name()->OnDataHintShow =
        TDBGridEhDataHintShowEvent::Callable([&](TCustomDBGridEh*, TPoint, TGridCoord, TPoint, TColumnEh*,
                                                 TDBGridEhDataHintParams*&, bool&) { columnAsked = true; });
    Grid->OnDataHintShow =
        TDBGridEhDataHintShowEvent::Callable([&](TCustomDBGridEh*, TPoint, TGridCoord, TPoint, TColumnEh*,
                                                 TDBGridEhDataHintParams*& Params, bool&) {
            Params->HintStr = QStringLiteral("from the grid");
            Grid->Columns()->RebuildColumns();
        });
    EXPECT_TRUE(HintAt(Centre(2, 2)).HintStr.isEmpty());
    EXPECT_FALSE(columnAsked);
    Grid->OnDataHintShow = TDBGridEhDataHintShowEvent();
    Pump();
    EXPECT_NE(HintAt(Centre(2, 2)).HintStr, QStringLiteral("from the grid"));
}

TEST_F(CellHintsTest, ParamsHandedBackByTheGridsHandlerGiveTheHint) {
    Name()->SetWidth(50);
    Name()->SetToolTips(true);
    Pump();
    TDBGridEhDataHintParams own;
    bool columnAsked = false;
    TDBGridEhDataHintParams* seen = nullptr;
    Grid->OnDataHintShow =
        TDBGridEhDataHintShowEvent::Callable([&](TCustomDBGridEh*, TPoint, TGridCoord, TPoint, TColumnEh*,
                                                 TDBGridEhDataHintParams*& Params, bool&) {
            own.HintPos = Params->HintPos;
            own.CursorRect = Params->CursorRect;
            own.HintFont = Params->HintFont;
            own.HintStr = QStringLiteral("from the handler");
            own.HintMaxWidth = 123;
            Params = &own;
        });
    Name()->OnDataHintShow =
        TDBGridEhDataHintShowEvent::Callable([&](TCustomDBGridEh*, TPoint, TGridCoord, TPoint, TColumnEh*,
                                                 TDBGridEhDataHintParams*& Params, bool& Processed) {
            columnAsked = true;
            seen = Params;
            Processed = true;
        });
    const THintInfo i = HintAt(Centre(2, 2));
    EXPECT_TRUE(columnAsked);
    EXPECT_EQ(seen, &own) << "the column's handler gets what the grid's left";
    EXPECT_EQ(i.HintStr, QStringLiteral("from the handler"));
    EXPECT_EQ(i.HintMaxWidth, 123);
    // No params at all: no hint, and nothing to fill by default.
    Name()->OnDataHintShow = TDBGridEhDataHintShowEvent();
    Grid->OnDataHintShow = TDBGridEhDataHintShowEvent::Callable(
        [](TCustomDBGridEh*, TPoint, TGridCoord, TPoint, TColumnEh*, TDBGridEhDataHintParams*& Params,
           bool&) { Params = nullptr; });
    EXPECT_TRUE(HintAt(Centre(2, 2)).HintStr.isEmpty());
    Grid->OnDataHintShow = TDBGridEhDataHintShowEvent();
}

TEST_F(CellHintsTest, NoToolTipOverTheSortMarkerTheFilterButtonOrWithTheMouseCaptured) {
    TColumnTitleEh* t = Name()->Title();
    t->SetToolTips(true);
    t->SetCaption(QStringLiteral("A caption far wider than its column"));
    Name()->SetWidth(90);
    Name()->SetToolTips(true);
    Pump();
    const TRect cell = Grid->CellRect(2, 0);
    const int y = (cell.Top + cell.Bottom) / 2;
    const TPoint nearRight{cell.Right - 3, y}, nearLeft{cell.Left + 5, y};
    ASSERT_EQ(HintAt(nearRight).HintStr, t->Caption()) << "without marker or button the whole title tips";

    t->SetSortMarker(smDownEh);
    Pump();
    ASSERT_GT(Name()->GetSortMarkingWidth(), 2);
    EXPECT_TRUE(HintAt(nearRight).HintStr.isEmpty()) << "over the sort marker";
    EXPECT_EQ(HintAt(nearLeft).HintStr, t->Caption());
    t->SetSortMarker(smNoneEh);

    Grid->STFilter()->SetLocation(stflInTitleFilterEh);
    Grid->STFilter()->SetVisible(true);
    Pump();
    ASSERT_GT(Name()->GetFilterButtonAreaWidth(), 0);
    EXPECT_TRUE(HintAt(nearRight).HintStr.isEmpty()) << "over the filter button";
    EXPECT_EQ(HintAt(nearLeft).HintStr, t->Caption());
    Grid->STFilter()->SetVisible(false);
    Pump();

    // While the mouse is captured (a drag), neither tool tips nor data hints; a title's own hint
    // still shows.
    Grid->SetMouseCapture(true);
    const auto release = qScopeGuard([&] { Grid->SetMouseCapture(false); });
    EXPECT_EQ(HintAt(nearLeft).HintStr, QStringLiteral("grid hint"));
    EXPECT_EQ(HintAt(Centre(2, 2)).HintStr, QStringLiteral("grid hint"));
    t->SetHint(QStringLiteral("Own hint"));
    EXPECT_EQ(HintAt(nearLeft).HintStr, QStringLiteral("Own hint"));
}

// The tool tip opens over the text where the cell shows it: right-aligned text ends where the
// column would end, centred text is centred on the whole column; a wrapping title limits the
// tip's width to its cell.
TEST_F(CellHintsTest, ToolTipPositionFollowsTheAlignmentAndWrappingLimitsItsWidth) {
    TColumnTitleEh* t = Name()->Title();
    t->SetToolTips(true);
    const String caption = QStringLiteral("A caption far wider than its column");
    t->SetCaption(caption);
    Name()->SetWidth(70);
    Grid->SetOptionsEh(Grid->OptionsEh() - TDBGridEhOptions{dghFixed3D});
    Pump();
    const TRect cell = Grid->CellRect(2, 0);
    const int m = Grid->Flat() ? 2 : 1;
    // The text's width as the grid measures it.
    Grid->Canvas()->Font()->Assign(t->Font());
    int th = 0, w = 0;
    MeasureCellText(Grid->DrawTextBiDiModeFlagsReadingOnly(), Grid->Canvas(), 0, th, w, false, cell, caption,
                    Grid->Interlinear());
    ASSERT_GT(w, cell.Width());
    const struct {
        TAlignment Alignment;
        int Margin;
    } cases[] = {{taLeftJustify, 3}, {taRightJustify, 3}, {taCenter, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.Alignment));
        t->SetAlignment(c.Alignment);
        const THintInfo i = HintAt(TPoint{cell.Left + 5, (cell.Top + cell.Bottom) / 2});
        ASSERT_EQ(i.HintStr, caption);
        const int fullRight = cell.Left + Name()->Width() - c.Margin;
        const int x = c.Alignment == taLeftJustify ? cell.Left - 1
                      : c.Alignment == taRightJustify
                          ? fullRight - w - 6
                          : fullRight + w / 2 - w - (fullRight - cell.Left - 4) / 2 - 5;
        EXPECT_EQ(Grid->ScreenToClient(i.HintPos), (TPoint{x, cell.Top - m}));
        EXPECT_EQ(i.HintMaxWidth, Screen->Width()) << "one line: the width is left alone";
    }
    t->SetAlignment(taLeftJustify);
    Grid->SetTitleLines(2);
    Pump();
    const TRect wrapped = Grid->CellRect(2, 0);
    const THintInfo i = HintAt(TPoint{wrapped.Left + 5, (wrapped.Top + wrapped.Bottom) / 2});
    ASSERT_EQ(i.HintStr, caption);
    EXPECT_EQ(i.HintMaxWidth, wrapped.Width() - 3 - 4);
}

TEST_F(CellHintsTest, ColumnHintEventsRunWhenTheGridsLeaveTheHintUnprocessed) {
    Name()->SetWidth(50);
    Pump();
    const TPoint p = Centre(2, 2);
    std::vector<String> calls;
    bool gridProcesses = false;
    Grid->OnHintShowPause = TDBGridEhHintShowPauseEvent::Callable(
        [&](TCustomDBGridEh*, TPoint, TGridCoord, TPoint, TColumnEh*, int& Pause, bool& Processed) {
            calls.push_back(QStringLiteral("grid pause"));
            Pause = 111;
            Processed = gridProcesses;
        });
    Name()->OnHintShowPause =
        TDBGridEhHintShowPauseEvent::Callable([&](TCustomDBGridEh*, TPoint, TGridCoord, TPoint InCell,
                                                  TColumnEh* Column, int& Pause, bool& Processed) {
            calls.push_back(QStringLiteral("column pause"));
            EXPECT_EQ(Column, Name());
            EXPECT_EQ(InCell.X, p.X - Grid->CellRect(2, 2).Left);
            Pause = 222;
            Processed = true;
        });
    EXPECT_EQ(PauseAt(p), 222);
    gridProcesses = true;
    EXPECT_EQ(PauseAt(p), 111);
    EXPECT_EQ(calls, (std::vector<String>{QStringLiteral("grid pause"), QStringLiteral("column pause"),
                                          QStringLiteral("grid pause")}));

    // The column fills the data hint when the grid's handler does not; its text wins over the
    // default full text of a tool-tip column.
    Name()->SetToolTips(true);
    Grid->OnDataHintShow = TDBGridEhDataHintShowEvent::Callable(
        [&](TCustomDBGridEh*, TPoint, TGridCoord, TPoint, TColumnEh*, TDBGridEhDataHintParams*&, bool&) {
            calls.push_back(QStringLiteral("grid hint"));
        });
    Name()->OnDataHintShow = TDBGridEhDataHintShowEvent::Callable(
        [&](TCustomDBGridEh*, TPoint, TGridCoord Cell, TPoint, TColumnEh*, TDBGridEhDataHintParams*& Params,
            bool& Processed) {
            calls.push_back(QStringLiteral("column hint"));
            Params->HintStr = QStringLiteral("column %1").arg(Cell.Y);
            Processed = true;
        });
    calls.clear();
    EXPECT_EQ(HintAt(p).HintStr, QStringLiteral("column 2"));
    EXPECT_EQ(calls, (std::vector<String>{QStringLiteral("grid hint"), QStringLiteral("column hint")}));
}

TEST_F(CellHintsTest, GroupRowsAndGroupFootersShowNoDataHint) {
    Name()->SetWidth(50);
    Name()->SetToolTips(true);
    TDBGridEhDataGroupsEh* g = Grid->DataGrouping();
    g->GroupLevels()->Add()->SetColumn(Grid->Columns()->Columns(2));
    g->Footers()->Add()->SetVisible(true);
    g->SetDefaultStateExpanded(true);
    g->SetActive(true);
    Pump();
    TGridGroupDataTreeEh* tree = g->GroupDataTree();
    const int top = Grid->TopDataOffset();
    int group = -1, record = -1, footer = -1;
    for (int i = 0; i < tree->FlatVisibleCount() && top + i < Grid->VisibleRowCount() + top; ++i) {
        const TGroupDataTreeNodeTypeEh t = tree->GetFlatVisibleItem(i)->NodeType();
        int& slot = t == dntDataGroupEh ? group : t == dntDataGroupFooterEh ? footer : record;
        if (slot < 0) slot = top + i;
    }
    ASSERT_GE(group, 0);
    ASSERT_GE(record, 0);
    ASSERT_GE(footer, 0);
    EXPECT_FALSE(HintAt(Centre(2, record)).HintStr.isEmpty());
    EXPECT_TRUE(HintAt(Centre(2, group)).HintStr.isEmpty());
    EXPECT_TRUE(HintAt(Centre(2, footer)).HintStr.isEmpty());
}

TEST_F(CellHintsTest, FooterToolTipShowsTheTextTheHandlersGiveWhenItDoesNotFit) {
    Grid->SetFooterRowCount(1);
    TColumnFooterEh* f = Name()->Footer();
    f->SetValueType(fvtStaticText);
    f->SetValue(QStringLiteral("A footer text much wider than the column"));
    Name()->SetWidth(60);
    Pump();
    const int footerRow = Grid->RowCount();
    const TPoint at = Centre(2, footerRow);
    ASSERT_EQ(Grid->MouseCoord(at.X, at.Y).Y, footerRow);

    // Without ToolTips the footer gives no hint and waits as usual.
    EXPECT_EQ(PauseAt(at), Application->HintPause());
    EXPECT_TRUE(HintAt(at).HintStr.isEmpty());

    f->SetToolTips(true);
    EXPECT_EQ(PauseAt(at), 0);
    THintInfo i = HintAt(at);
    EXPECT_EQ(i.HintStr, f->Value());
    EXPECT_TRUE(IsToolTip(i));
    EXPECT_EQ(i.CursorRect, Grid->CellRect(2, footerRow));
    EXPECT_EQ(i.HintPos, Grid->ClientToScreen(TPoint{i.CursorRect.Left - 1, i.CursorRect.Top - 1}));

    // The footer-params handler has the last word on the text: a short one fits, no tool tip.
    String given = QStringLiteral("ok");
    Grid->OnGetFooterParams =
        TGetFooterParamsEvent::Callable([&](TObject*, int, int, TColumnEh*, TFont*, TColor&, TAlignment&,
                                            TGridDrawState, String& Text) { Text = given; });
    EXPECT_TRUE(HintAt(at).HintStr.isEmpty());
    // A right-aligned footer cut by the grid's edge shows its tool tip although its text fits.
    Grid->OnGetFooterParams = {};
    TColumnEh* last = Grid->Columns()->Columns(2);
    last->Footer()->SetValueType(fvtStaticText);
    last->Footer()->SetValue(QStringLiteral("Sum"));
    last->Footer()->SetAlignment(taRightJustify);
    last->Footer()->SetToolTips(true);
    last->SetWidth(600);
    Pump();
    const TRect lr = Grid->CellRect(3, footerRow);
    i = HintAt(TPoint{lr.Left + 10, (lr.Top + lr.Bottom) / 2});
    EXPECT_EQ(i.HintStr, QStringLiteral("Sum"));
}

// The tool tip of a cut title and of a cut data cell as the hint manager would show them, laid
// over the form where they open.
TEST_F(CellHintsTest, ToolTipWindowsScreenshot) {
    Name()->Title()->SetToolTips(true);
    Name()->Title()->SetCaption(QStringLiteral("Наименование изделия"));
    Name()->SetToolTips(true);
    Name()->SetWidth(70);
    Table->Edit();
    Table->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("Щётка для стёкол"));
    Table->Post();
    Pump();
    QWidget* form = Form->Widget();
    QImage img = form->grab().toImage();
    QPainter p(&img);
    std::vector<std::unique_ptr<TGridToolTipsWindowEh>> windows;
    for (const TPoint at : {Centre(2, 0), Centre(2, 1)}) {
        const THintInfo i = HintAt(at);
        ASSERT_TRUE(IsToolTip(i));
        ASSERT_FALSE(i.HintStr.isEmpty());
        auto w = std::make_unique<TGridToolTipsWindowEh>(nullptr);
        TRect r = w->CalcHintRect(i.HintMaxWidth, i.HintStr, i.HintData);
        r.Offset(i.HintPos.X, i.HintPos.Y);
        w->ActivateHintData(r, i.HintStr, i.HintData);
        Pump();
        ASSERT_TRUE(w->Widget());
        // A left-aligned title's tool tip opens over the caption, not beside the mouse.
        if (at.Y == Centre(2, 0).Y) {
            EXPECT_EQ(r.Left, Grid->ClientToScreen(TPoint{Grid->CellRect(2, 0).Left, 0}).X - 1);
        }
        const QPoint pos = w->Widget()->mapToGlobal(QPoint(0, 0)) - form->mapToGlobal(QPoint(0, 0));
        p.drawPixmap(pos, w->Widget()->grab());
        windows.push_back(std::move(w));
    }
    p.end();
    EXPECT_TRUE(img.save(ScreenshotPath(QStringLiteral("dbgrid-hint-tooltips"))));
}

// Through the application's hint manager: the tool tip opens in the grid's tool-tip window, and
// moving on to another cell asks the grid again, since each cell has a hint of its own.
TEST_F(CellHintsTest, HintManagerShowsEachCellsToolTipInTheGridsWindow) {
    Name()->Title()->SetToolTips(true);
    Name()->Title()->SetCaption(QStringLiteral("A caption far wider than its column"));
    Name()->SetToolTips(true);
    Name()->SetWidth(60);
    Grid->SetShowHint(true);
    Application->SetShowHint(true);
    // Cells without a tool tip are asked at once too, as tool-tip cells are.
    const int pause = Application->HintPause();
    Application->SetHintPause(0);
    Pump();
    // The hint manager's timer asks the grid for the cell's hint once it has fired.
    int asked = 0;
    const TWndMethod own = Grid->WindowProc;
    Grid->WindowProc = TWndMethod::Callable([&asked, own](TMessage& M) {
        if (M.Msg == CM_HINTSHOW) ++asked;
        own(M);
    });
    const auto hideAtEnd = qScopeGuard([&] {
        Grid->WindowProc = own;
        Application->CancelHint();
        Application->SetHintPause(pause);
    });
    auto moveTo = [&](TPoint p) {
        const TPoint s = Grid->ClientToScreen(p);
        SetCursorPos(s.X, s.Y);
        HitTest(p);
        const int before = asked;
        Grid->Perform(WM_MOUSEMOVE, 0, PointToLParam(p.X, p.Y));
        EXPECT_TRUE(PumpUntil([&] { return asked > before; })) << "the hint timer fired";
    };
    auto shownText = [] {
        THintWindow* w = Application->HintWindow();
        return w && w->HandleAllocated() && IsWindowVisible(w->Handle()) ? w->Caption() : String();
    };
    moveTo(Centre(2, 0));
    ASSERT_NE(dynamic_cast<TGridToolTipsWindowEh*>(Application->HintWindow()), nullptr);
    EXPECT_EQ(shownText(), Name()->Title()->Caption());
    moveTo(Centre(2, 3));
    EXPECT_EQ(shownText(), QStringLiteral("Long name text 3"));
    // A cell that fits shows nothing, not the tip of the cell before; the next cell that does not
    // fit, title or data, shows its own again.
    moveTo(Centre(1, 3));
    EXPECT_TRUE(shownText().isEmpty());
    moveTo(Centre(2, 4));
    EXPECT_EQ(shownText(), QStringLiteral("Long name text 4"));
    moveTo(Centre(1, 0));
    EXPECT_NE(shownText(), Name()->Title()->Caption());
    moveTo(Centre(2, 0));
    EXPECT_EQ(shownText(), Name()->Title()->Caption());
}

// In a row panel the hint belongs to the panel column under the mouse. Only the title row looks
// at the title placements; the footer row uses the record cells' placements, which leave the
// group levels' indent in front of the first column out.
struct RowPanelHintsTest : DBGridFormFixture<TDBGridEh> {
    THintInfo HintAt(TPoint p) {
        const TPoint s = Grid->ClientToScreen(p);
        Grid->Perform(WM_NCHITTEST, 0, PointToLParam(s.X, s.Y));
        THintInfo info;
        info.HintControl = Grid;
        info.HintWindowClass = &THintWindow::StaticClassInfo();
        info.CursorPos = p;
        info.HintPos = Grid->ClientToScreen(TPoint{p.X, p.Y + 20});
        info.HintMaxWidth = Screen->Width();
        Grid->Perform(CM_HINTSHOW, 0, LPARAM(&info));
        return info;
    }
};

TEST_F(RowPanelHintsTest, FooterRowsFindTheColumnByItsRecordCell) {
    const PanelColumns c = UseRowPanelTable();
    TDBGridEhDataGroupsEh* g = Grid->DataGrouping();
    g->GroupLevels()->Add()->SetColumn(c.Qty);
    g->SetActive(true);
    Grid->SetFooterRowCount(1);
    TColumnFooterEh* f = c.ID->Footer();
    f->SetValueType(fvtStaticText);
    f->SetValue(QStringLiteral("A footer text much wider than its column"));
    f->SetToolTips(true);
    c.ID->Title()->SetToolTips(true);
    c.ID->Title()->SetCaption(QStringLiteral("A caption far wider than its column"));
    Pump();
    const TColumnEhInRowPanelPlacement& p = c.ID->RowPlacement();
    ASSERT_GT(p.DataCellLeft, p.Left + 5) << "the first column needs an indent";

    const int footerRow = Grid->RowCount();
    const TRect cell = Grid->CellRect(Grid->IndicatorOffset(), footerRow);
    const int y = cell.Top + p.Top + 3;
    // In the indent no record cell lies under the mouse.
    EXPECT_TRUE(HintAt(TPoint{cell.Left + p.Left + 3, y}).HintStr.isEmpty());
    const THintInfo i = HintAt(TPoint{cell.Left + p.DataCellLeft + 5, y});
    EXPECT_EQ(i.HintStr, f->Value());
    EXPECT_EQ(i.CursorRect, Grid->RowPanelColumnRect(footerRow, c.ID, false));
    // The title row's tool tip covers the indent too.
    const TRect title = Grid->CellRect(Grid->IndicatorOffset(), 0);
    EXPECT_EQ(HintAt(TPoint{title.Left + p.Left + 3, title.Top + p.Top + 3}).HintStr,
              c.ID->Title()->Caption());
}

// With the edit button shown in every cell the hint belongs to the text: over the text a cut
// value shows in full, over the button there is none.
TEST_F(CellHintsTest, NoDataHintOverAnAlwaysShownEditButton) {
    Name()->SetWidth(80);
    Name()->SetToolTips(true);
    Name()->SetAlwaysShowEditButton(true);
    Name()->SetButtonStyle(cbsEllipsis);
    Pump();
    const TRect r = Grid->CellRect(2, 2);
    ASSERT_GT(Name()->EditButtonsWidth(), 6);
    EXPECT_EQ(HintAt(TPoint{r.Left + 10, (r.Top + r.Bottom) / 2}).HintStr,
              QStringLiteral("Long name text 2"));
    EXPECT_TRUE(HintAt(TPoint{r.Right - 5, (r.Top + r.Bottom) / 2}).HintStr.isEmpty());
}
