// Properties a program writes on the grid, its columns and its panels: what a change does on
// screen, and which settings a form stores with the grid and reads back.

#include "DBGridTestFixture.h"

#include "lib/dbgrid/DBGridEhSearch.h"

#include <functional>

namespace {

// A grid that counts the requests to repaint it whole.
class TRepaintCountingGrid : public TDBGridEh {
    KVT_CLASS(TRepaintCountingGrid, TDBGridEh)
public:
    using TDBGridEh::TDBGridEh;
    int Invalidations = 0;
    void Invalidate() override {
        ++Invalidations;
        TDBGridEh::Invalidate();
    }
};

struct ColumnPanelSetters : DBGridFormFixture<TRepaintCountingGrid> {};

} // namespace

// A setter whose change shows on screen asks for a repaint; writing the value the property
// already has asks for nothing.
TEST_F(ColumnPanelSetters, ChangesRepaintAndUnchangedValuesDoNot) {
    UseTable(5);
    TColumnEh* name = Grid->Columns()->Columns(1);
    int calls = 0;
    const TColumnEh::TGetColCellParamsEventEh handler = TColumnEh::TGetColCellParamsEventEh::Callable(
        [&](TColumnEh*, bool, TAxisColCellParamsEh*) { ++calls; });
    struct Case {
        const char* Name;
        std::function<void()> Set;
        std::function<bool()> Stored;
    } cases[] = {
        {"EditButtonsShowOptions",
         [&] { Grid->SetEditButtonsShowOptions(TEditButtonsShowOptionsEh{sebShowOnlyForCurRowEh}); },
         [&] { return Grid->EditButtonsShowOptions() == TEditButtonsShowOptionsEh{sebShowOnlyForCurRowEh}; }},
        {"column OnGetCellParams", [&] { name->SetOnGetCellParams(handler); },
         [&] { return name->OnGetCellParams() == handler; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        int before = Grid->Invalidations;
        c.Set();
        EXPECT_TRUE(c.Stored());
        EXPECT_GT(Grid->Invalidations, before) << "a change is repainted";
        before = Grid->Invalidations;
        c.Set();
        EXPECT_TRUE(c.Stored());
        EXPECT_EQ(Grid->Invalidations, before) << "the same value again repaints nothing";
    }
}

// The search panel's settings are stored with the grid when they differ from their defaults and
// are read back; its run-time state is not stored.
TEST_F(ColumnPanelSetters, SearchPanelSettingsAreStoredAndReadBack) {
    UseTable(5);
    {
        TMemoryStream bin;
        WriteComponent(&bin, Grid);
        EXPECT_FALSE(BinaryToText(bin).contains(QLatin1String("SearchPanel."))) << "defaults are not stored";
    }

    TDBGridSearchPanelEh* sp = Grid->SearchPanel();
    const TShortCut ctrlG = TShortCut(0x4000 | 'G');
    sp->SetLocation(splHorzScrollBarExtraPanelEh);
    sp->SetPersistentShowing(false);
    sp->SetEnabled(true);
    sp->SetFilterEnabled(false);
    sp->SetFilterOnTyping(true);
    sp->SetShortCut(ctrlG);
    sp->SetSearchingText(QStringLiteral("Name 3"));
    Pump();
    TMemoryStream bin;
    WriteComponent(&bin, Grid);
    const String text = BinaryToText(bin);
    for (const char* line : {"SearchPanel.Location = splHorzScrollBarExtraPanelEh",
                             "SearchPanel.PersistentShowing = False", "SearchPanel.Enabled = True",
                             "SearchPanel.FilterEnabled = False", "SearchPanel.FilterOnTyping = True"})
        EXPECT_TRUE(text.contains(QLatin1String(line))) << line << "\n" << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("SearchPanel.ShortCut = %1").arg(int(ctrlG))))
        << text.toStdString();
    for (const char* state : {"SearchPanel.Visible", "SearchPanel.SearchingText", "SearchPanel.Active",
                              "SearchPanel.FoundColumnIndex"})
        EXPECT_FALSE(text.contains(QLatin1String(state))) << state;

    Grid->SetName(QStringLiteral("Original"));
    CheckReadBack(bin, text, [&](TDBGridEh* g) {
        TDBGridSearchPanelEh* copy = g->SearchPanel();
        EXPECT_EQ(copy->Location(), splHorzScrollBarExtraPanelEh);
        EXPECT_FALSE(copy->PersistentShowing());
        EXPECT_TRUE(copy->Enabled());
        EXPECT_FALSE(copy->FilterEnabled());
        EXPECT_TRUE(copy->FilterOnTyping());
        EXPECT_EQ(copy->ShortCut(), ctrlG);
        EXPECT_TRUE(copy->SearchingText().isEmpty());
        // Switched on without a text and without persistent showing, the panel waits hidden.
        EXPECT_FALSE(copy->Visible());
    });
}
