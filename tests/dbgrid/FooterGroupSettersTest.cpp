// Settings of footers, grouping and scroll bars that a program writes: a level's values that
// follow the group-row defaults until the level holds its own, and the grid's grouping and
// scroll-bar objects written through the published properties (copied into the grid's own).

#include "DBGridTestFixture.h"

#include "lib/dbgrid/DBGridEhScrollBars.h"

#include "platform/classes/ComponentStreams.h"
#include "platform/classes/TypInfo.h"

#include <functional>

namespace {

struct FooterGroupSetters : DBGridFormFixture<TDBGridEh> {
    FooterGroupSetters() : DBGridFormFixture(360, 300) {}

    TDBGridEhDataGroupsEh* G() { return Grid->DataGrouping(); }
    int FlatRows() { return G()->GroupDataTree()->FlatVisibleCount(); }

    // Six records grouped by Qty (one record a group), all expanded, with one visible grid-level
    // footer: every group shows its row, its record and its footer row.
    TGridDataGroupLevelEh* GroupByQty() {
        UseTable(6);
        G()->SetDefaultStateExpanded(true);
        TGridDataGroupLevelEh* level = G()->GroupLevels()->Add();
        level->SetColumn(Grid->Columns()->Columns(2));
        G()->Footers()->Add()->SetVisible(true);
        G()->SetActive(true);
        Pump();
        return level;
    }
};

// Each of a level's values follows the group-row default until a value is written to the level;
// switching its stored flag off brings the default back, and the rows with it; switching it on
// keeps the default of that moment as the level's own value.
TEST_F(FooterGroupSetters, LevelStoredFlagsSwitchBetweenOwnAndDefaultValues) {
    TGridDataGroupLevelEh* level = GroupByQty();
    TGridDataGroupRowDefValuesEh* defs = G()->GroupRowDefValues();
    auto groupRowHeight = [&] { return G()->GroupDataTree()->GetFlatVisibleItem(0)->RowHeight(); };
    struct Case {
        const char* Name;
        int Own;
        std::function<void(int)> SetOwn, SetDefault;
        std::function<void(bool)> SetStored;
        std::function<bool()> Stored;
        std::function<int()> Value, Shown;
    } cases[] = {
        {"RowHeight", 40, [&](int v) { level->SetRowHeight(v); }, [&](int v) { defs->SetRowHeight(v); },
         [&](bool v) { level->SetRowHeightStored(v); }, [&] { return level->RowHeightStored(); },
         [&] { return level->RowHeight(); }, groupRowHeight},
        {"RowLines", 3, [&](int v) { level->SetRowLines(v); }, [&](int v) { defs->SetRowLines(v); },
         [&](bool v) { level->SetRowLinesStored(v); }, [&] { return level->RowLinesStored(); },
         [&] { return level->RowLines(); }, groupRowHeight},
        // The first footer goes into the group row: a row less per group.
        {"FooterInGroupRow", 1, [&](int v) { level->SetFooterInGroupRow(v != 0); },
         [&](int v) { defs->SetFooterInGroupRow(v != 0); },
         [&](bool v) { level->SetFooterInGroupRowStored(v); },
         [&] { return level->FooterInGroupRowStored(); }, [&] { return int(level->FooterInGroupRow()); },
         [&] { return FlatRows(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const int shownByDefault = c.Shown();
        c.SetOwn(c.Own);
        EXPECT_TRUE(c.Stored());
        EXPECT_EQ(c.Value(), c.Own);
        EXPECT_NE(c.Shown(), shownByDefault);
        c.SetStored(false);
        EXPECT_FALSE(c.Stored());
        EXPECT_EQ(c.Value(), 0) << "the default again";
        EXPECT_EQ(c.Shown(), shownByDefault) << "the rows follow";
        EXPECT_TRUE(G()->GroupDataTree()->CheckConsistency());
        c.SetDefault(c.Own);
        EXPECT_EQ(c.Value(), c.Own) << "follows the default";
        c.SetStored(true);
        EXPECT_TRUE(c.Stored());
        c.SetDefault(0);
        EXPECT_EQ(c.Value(), c.Own) << "keeps the default it was given as its own";
        EXPECT_NE(c.Shown(), shownByDefault);
        c.SetStored(false);
        EXPECT_EQ(c.Shown(), shownByDefault);
    }
    EXPECT_EQ(FlatRows(), 18);
}

// The grid's grouping and scroll-bar objects written through their published properties: the
// given settings are copied into the grid's own objects, which stay, and they are stored and
// read back with the form.
TEST_F(FooterGroupSetters, GridObjectPropertiesCopyIntoTheGridsOwnAndRoundTrip) {
    UseTable(6);
    Grid->SetName(QStringLiteral("Grid1"));
    auto* other = Create<TDBGridEh>(Form);
    other->DataGrouping()->SetGroupPanelVisible(true);
    other->DataGrouping()->SetActive(true);
    other->DataGrouping()->GroupLevels()->Add();
    other->HorzScrollBar()->SetTracking(false);
    other->HorzScrollBar()->SetVisible(false);
    other->VertScrollBar()->SetTracking(false);
    other->VertScrollBar()->SetVisible(false);

    TPersistent* const ownGrouping = Grid->DataGrouping();
    TPersistent* const ownHorz = Grid->HorzScrollBar();
    TPersistent* const ownVert = Grid->VertScrollBar();
    const struct {
        const char* Name;
        TPersistent* Given;
        TPersistent* Own;
    } props[] = {
        {"DataGrouping", other->DataGrouping(), ownGrouping},
        {"HorzScrollBar", other->HorzScrollBar(), ownHorz},
        {"VertScrollBar", other->VertScrollBar(), ownVert},
    };
    for (const auto& p : props) {
        SCOPED_TRACE(p.Name);
        const String name = QString::fromLatin1(p.Name);
        ASSERT_NO_THROW(SetObjectProp(Grid, name, p.Given));
        EXPECT_EQ(GetObjectProp(Grid, name), p.Own) << "the grid keeps its own object";
    }
    EXPECT_TRUE(Grid->DataGrouping()->GroupPanelVisible());
    EXPECT_TRUE(Grid->DataGrouping()->Active());
    EXPECT_EQ(Grid->DataGrouping()->GroupLevels()->Count(), 1);
    for (TDBGridEhScrollBar* bar :
         std::initializer_list<TDBGridEhScrollBar*>{Grid->HorzScrollBar(), Grid->VertScrollBar()}) {
        EXPECT_FALSE(bar->Tracking());
        EXPECT_FALSE(bar->Visible());
        EXPECT_EQ(bar->VisibleMode(), sbNeverShowEh);
    }

    TMemoryStream bin;
    WriteComponent(&bin, Grid);
    const String text = BinaryToText(bin);
    for (const char* line : {"DataGrouping.GroupPanelVisible = True", "HorzScrollBar.Tracking = False",
                             "HorzScrollBar.Visible = False", "VertScrollBar.VisibleMode = sbNeverShowEh"})
        EXPECT_TRUE(text.contains(QLatin1String(line))) << line << "\n" << text.toStdString();
    Grid->SetName(QStringLiteral("Grid0"));
    TDBGridEh* copy = ReadGridBack<TDBGridEh>(bin);
    EXPECT_TRUE(copy->DataGrouping()->GroupPanelVisible());
    EXPECT_TRUE(copy->DataGrouping()->Active());
    EXPECT_FALSE(copy->HorzScrollBar()->Tracking());
    EXPECT_FALSE(copy->HorzScrollBar()->Visible());
    EXPECT_FALSE(copy->VertScrollBar()->Tracking());
    EXPECT_EQ(copy->VertScrollBar()->VisibleMode(), sbNeverShowEh);
}

} // namespace
