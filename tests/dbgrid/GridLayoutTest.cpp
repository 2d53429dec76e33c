// Saving and restoring the data grid's column layout and row height through the registry
// stand-in and ini files, damaged stored values, and the column interceptors.

#include "DBGridTestFixture.h"

#include "lib/dbgrid/DBGridEhLayout.h"

#include "platform/classes/IniFiles.h"
#include "platform/classes/Registry.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

// Each test gets a grid named G over a three-record table with stored columns ID, Name and Qty,
// each 64 wide. Registry saves go to a file inside Dir, so every test starts from an empty
// registry file and leaves nothing behind.
struct LayoutFixture : DBGridFormFixture<TDBGridEh> {
    // Holds registry.ini and layout.ini; QTemporaryDir removes the directory and both files when
    // the fixture is destroyed.
    QTemporaryDir Dir;
    // Previous value of KVT_REGISTRY_FILE, put back in TearDown so later tests see the environment
    // unchanged.
    QByteArray OldRegistry;

    void SetUp() override {
        // Saved before the overwrite below, and both happen before the base SetUp, so the form and
        // grid are created with the file in Dir already in place.
        OldRegistry = qgetenv("KVT_REGISTRY_FILE");
        qputenv("KVT_REGISTRY_FILE", Dir.filePath(QStringLiteral("registry.ini")).toUtf8());
        DBGridFormFixture::SetUp();
        // Stored value names are prefixed with the grid name, which gives keys such as G.ID and
        // G.Name in the saved section.
        Grid->SetName(QStringLiteral("G"));
        UseTable(3);
        // Stored columns on ID, Name and Qty.
        Grid->Columns()->Clear();
        // Every 64 here is the baseline that the restore tests compare widths against.
        for (const char* f : {"ID", "Name", "Qty"}) {
            TColumnEh* c = Grid->Columns()->Add();
            c->SetFieldName(QString::fromLatin1(f));
            c->SetWidth(64);
        }
        Pump();
    }
    void TearDown() override {
        DBGridFormFixture::TearDown();
        // The grid is torn down before the variable is restored. A variable that was set but empty
        // ends up unset, because isEmpty cannot tell the two apart.
        if (OldRegistry.isEmpty())
            qunsetenv("KVT_REGISTRY_FILE");
        else
            qputenv("KVT_REGISTRY_FILE", OldRegistry);
    }
    QString Ini() { return Dir.filePath(QStringLiteral("layout.ini")); }
    // Exact, case-sensitive match on the field name, returning the first hit; an unknown name
    // gives nullptr, so callers must pass one of ID, Name or Qty.
    TColumnEh* Col(const char* Field) {
        for (int i = 0; i < Grid->Columns()->Count(); ++i)
            if (Grid->Columns()->Columns(i)->FieldName() == QLatin1String(Field))
                return Grid->Columns()->Columns(i);
        return nullptr;
    }
    // Field names in the grid's current column order, compared against expected orders after moves
    // and restores.
    QStringList Order() {
        QStringList l;
        for (int i = 0; i < Grid->Columns()->Count(); ++i)
            l << Grid->Columns()->Columns(i)->FieldName();
        return l;
    }
};

// Every restore part at once, for tests that expect all stored words to be applied.
const TDBGridEhRestoreParams kAll{grpColIndexEh,      grpColWidthsEh,           grpSortMarkerEh,
                                  grpColVisibleEh,    grpRowHeightEh,           grpDropDownRowsEh,
                                  grpDropDownWidthEh, grpRowPanelColPlacementEh};

// Pins the stored text: nine comma-separated words per column, and row height then row lines under
// (Default), here 22 and 2 from the two setters above.
TEST_F(LayoutFixture, ValuesAsStoredInTheIniFile) {
    Grid->SetRowHeight(22);
    Grid->SetRowLines(2);
    Grid->SaveGridLayoutIni(Ini(), QStringLiteral("S"), true);
    TMemIniFile ini(Ini());
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("G.ID"), String()),
              QStringLiteral("0,64,0,1,0,7,0,0,1"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("(Default)"), String()),
              QStringLiteral("22,2"));
}

// Both stores: what is saved comes back, part by part.
TEST_F(LayoutFixture, SaveAndRestoreThroughBothStores) {
    // Both passes share the fixture. The block at the end of the loop puts every property back, so
    // the ini pass starts from the same baseline as the registry pass.
    for (bool registry : {true, false}) {
        SCOPED_TRACE(registry ? "registry" : "ini");
        // Moving column 2 (Qty) to index 0 gives Qty, ID, Name.
        Grid->Columns()->Columns(2)->SetIndex(0); // Qty, ID, Name
        Col("Name")->SetWidth(120);
        Col("ID")->SetVisible(false);
        Col("Qty")->Title()->SetSortMarker(smUpEh);
        Col("Qty")->SetDropDownRows(12);
        Grid->SetRowHeight(30);
        auto save = [&] {
            if (registry) {
                // A fresh TRegIniFile is opened for each save and restore, so nothing is carried
                // between them in memory.
                TRegIniFile reg(QStringLiteral("Software\\Kvt"));
                Grid->SaveGridLayout(&reg);
            } else {
                Grid->SaveGridLayoutIni(Ini(), QStringLiteral("Grid"), true);
            }
        };
        auto restore = [&](TDBGridEhRestoreParams p) {
            if (registry) {
                TRegIniFile reg(QStringLiteral("Software\\Kvt"));
                Grid->RestoreGridLayout(&reg, p);
            } else {
                Grid->RestoreGridLayoutIni(Ini(), QStringLiteral("Grid"), p);
            }
        };
        save();
        // Everything back to the start.
        Col("ID")->SetIndex(0);
        Col("Name")->SetIndex(1);
        Col("Name")->SetWidth(64);
        Col("ID")->SetVisible(true);
        Col("Qty")->Title()->SetSortMarker(smNoneEh);
        Col("Qty")->SetDropDownRows(7);
        Grid->SetRowHeight(0);

        // Only widths are restored. Order, visibility and row height keep their reset values,
        // which shows each part is applied only when it is in the parameter set.
        restore(TDBGridEhRestoreParams{grpColWidthsEh});
        EXPECT_EQ(Col("Name")->Width(), 120);
        EXPECT_EQ(Order(), (QStringList{"ID", "Name", "Qty"}));
        EXPECT_TRUE(Col("ID")->Visible());
        EXPECT_EQ(Grid->RowHeight(), 0);

        restore(kAll);
        EXPECT_EQ(Order(), (QStringList{"Qty", "ID", "Name"}));
        EXPECT_FALSE(Col("ID")->Visible());
        EXPECT_EQ(Col("Qty")->Title()->SortMarker(), smUpEh);
        // Qty is the only marked column, so it is first in the sort order.
        EXPECT_EQ(Col("Qty")->Title()->SortIndex(), 1);
        EXPECT_EQ(Col("Qty")->DropDownRows(), 12u);
        EXPECT_EQ(Grid->RowHeight(), 30);
        // Reset again so the next pass saves from the original layout.
        Col("ID")->SetVisible(true);
        Col("Qty")->Title()->SetSortMarker(smNoneEh);
        Col("Qty")->SetDropDownRows(7);
        Col("ID")->SetIndex(0);
        Col("Name")->SetIndex(1);
        Col("Name")->SetWidth(64);
        Grid->SetRowHeight(0);
    }
}

// Several sort markers come back with their directions and their sort order, which is not the
// order of the columns they are on.
TEST_F(LayoutFixture, SeveralSortMarkersComeBackInTheirOrder) {
    // Multi-sort marking is needed to keep both markers. Under single marking, setting one marker
    // takes away the other.
    Grid->SetOptionsEh(Grid->OptionsEh() + TDBGridEhOptions{dghMultiSortMarking});
    auto markers = [&] {
        std::vector<std::pair<TSortMarkerEh, int>> m;
        for (const char* f : {"ID", "Name", "Qty"})
            m.emplace_back(Col(f)->Title()->SortMarker(), Col(f)->Title()->SortIndex());
        return m;
    };
    auto sorted = [&] {
        QStringList l;
        for (int i = 0; i < Grid->SortMarkedColumns()->Count(); ++i)
            l << Grid->SortMarkedColumns()->Columns(i)->FieldName();
        return l;
    };
    // Listed by column, not by sort order. Qty was marked first and gets sort index 1, Name second
    // gets 2.
    const std::vector<std::pair<TSortMarkerEh, int>> want = {{smNoneEh, 0}, {smDownEh, 2}, {smUpEh, 1}};
    for (bool registry : {true, false}) {
        SCOPED_TRACE(registry ? "registry" : "ini");
        Col("Qty")->Title()->SetSortMarker(smUpEh);
        // Name sits last when saving. After the reset below it sits before Qty, while its sort
        // index stays behind Qty's.
        Col("Name")->SetIndex(2); // ID, Qty, Name
        Col("Name")->Title()->SetSortMarker(smDownEh);
        ASSERT_EQ(markers(), want);
        if (registry) {
            TRegIniFile reg(QStringLiteral("Software\\Kvt"));
            Grid->SaveColumnsLayout(&reg);
        } else {
            Grid->SaveColumnsLayoutIni(Ini(), QStringLiteral("S"), true);
        }
        Col("Name")->Title()->SetSortMarker(smNoneEh);
        Col("Qty")->Title()->SetSortMarker(smNoneEh);
        Col("Name")->SetIndex(1); // back to ID, Name, Qty
        // Clearing both markers must empty SortMarkedColumns, so the restore below has nothing
        // left to build on.
        ASSERT_TRUE(sorted().isEmpty());

        // Only sort markers are restored, so the column order must stay ID, Name, Qty while the
        // sort order comes back as Qty, Name.
        const TDBGridEhRestoreParams sort{grpSortMarkerEh};
        if (registry) {
            TRegIniFile reg(QStringLiteral("Software\\Kvt"));
            Grid->RestoreColumnsLayout(&reg, sort);
        } else {
            Grid->RestoreColumnsLayoutIni(Ini(), QStringLiteral("S"), sort);
        }
        EXPECT_EQ(markers(), want);
        EXPECT_EQ(sorted(), (QStringList{"Qty", "Name"}));
        EXPECT_EQ(Order(), (QStringList{"ID", "Name", "Qty"}));
        Col("Name")->Title()->SetSortMarker(smNoneEh);
        Col("Qty")->Title()->SetSortMarker(smNoneEh);
    }
}

TEST_F(LayoutFixture, RegistrySaveErasesGoneColumnsIniKeepsThemUnlessAsked) {
    {
        TRegIniFile reg(QStringLiteral("Software\\Kvt"));
        // A value for a column the grid does not have, written into the same section the registry
        // save uses.
        reg.WriteString(LayoutSectionName(Grid), QStringLiteral("G.Gone"), QStringLiteral("1,2,3"));
        Grid->SaveColumnsLayout(&reg);
        // The "-" default can only come back if G.Gone was removed by the save.
        EXPECT_EQ(reg.ReadString(LayoutSectionName(Grid), QStringLiteral("G.Gone"), QStringLiteral("-")),
                  QStringLiteral("-"));
    }
    {
        TMemIniFile ini(Ini());
        ini.WriteString(QStringLiteral("S"), QStringLiteral("G.Gone"), QStringLiteral("1,2,3"));
        // Saving through an ini object into a named section leaves foreign keys in place.
        Grid->SaveColumnsLayout(&ini, QStringLiteral("S"));
        EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("G.Gone"), String()),
                  QStringLiteral("1,2,3"));
        // Writes the memory file to disk. Without this, layout.ini would lack G.Gone and the erase
        // check below would prove nothing.
        ini.UpdateFile();
    }
    // With erase set to true, the section is cleared before writing, so G.Gone disappears.
    Grid->SaveColumnsLayoutIni(Ini(), QStringLiteral("S"), true);
    TMemIniFile ini(Ini());
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("G.Gone"), QStringLiteral("-")),
              QStringLiteral("-"));
}

// A save the ini file refuses part-way (a column named so that a value name cannot hold it)
// leaves the layout saved before as it was, and the refusal reaches the caller.
TEST_F(LayoutFixture, RefusedSaveLeavesTheLayoutSavedBefore) {
    // Reads the whole section S back from disk as text, so any partial write would show in the
    // comparison.
    const auto values = [&] {
        TMemIniFile ini(Ini());
        std::unique_ptr<TStringList> l(new TStringList());
        ini.ReadSectionValues(QStringLiteral("S"), l.get());
        return l->Text().toStdString();
    };
    Grid->SetRowHeight(22);
    Grid->SaveGridLayoutIni(Ini(), QStringLiteral("S"), true);
    const std::string before = values();
    // Name was saved at index 1 with width 64, and this precondition confirms it.
    ASSERT_NE(before.find("G.Name=1,64,"), std::string::npos) << before;
    Col("Name")->SetWidth(90);
    Grid->SetRowHeight(30);
    // The field name holds '=', so its value name G.A=B cannot be stored as an ini key.
    Grid->Columns()->Add()->SetFieldName(QStringLiteral("A=B"));
    for (bool erase : {true, false}) {
        SCOPED_TRACE(erase ? "section erased first" : "section kept");
        // Both with and without erasing the section first, the save must throw, and the file on
        // disk must still match before.
        EXPECT_THROW(Grid->SaveGridLayoutIni(Ini(), QStringLiteral("S"), erase), Exception);
        EXPECT_EQ(values(), before);
    }
}

// An old or damaged store is taken piece by piece; unknown columns and bad words change nothing.
TEST_F(LayoutFixture, DamagedValuesAreIgnoredPieceByPiece) {
    {
        TMemIniFile ini(Ini());
        // Index 2 applies. "abc" is no width, 9 is no marker, 5 is no visibility flag.
        ini.WriteString(QStringLiteral("S"), QStringLiteral("G.ID"), QStringLiteral("2,abc,9,5,77"));
        ini.WriteString(QStringLiteral("S"), QStringLiteral("G.Name"), QStringLiteral(" , ,1 , -4"));
        // Negative index and width are ignored; 2 marks up, 0 hides, and sort place 3 is
        // renumbered to 1. Both -1 and 0 are refused, so drop-down rows stay 7 and in-row line
        // height stays 1.
        ini.WriteString(QStringLiteral("S"), QStringLiteral("G.Qty"),
                        QStringLiteral("-3,-50,2,0,3,-1,x,-2,0"));
        // An unreadable (Default) value does not keep the 25 set below: the row height is expected
        // to be 0 afterwards.
        ini.WriteString(QStringLiteral("S"), QStringLiteral("(Default)"), QStringLiteral("x"));
        ini.UpdateFile();
    }
    Grid->SetRowHeight(25);
    Grid->RestoreGridLayoutIni(Ini(), QStringLiteral("S"), kAll);
    // ID: index 2, width kept, marker 9 is no marker, visible 5 ignored.
    EXPECT_EQ(Order(), (QStringList{"Name", "Qty", "ID"}));
    EXPECT_EQ(Col("ID")->Width(), 64);
    EXPECT_EQ(Col("ID")->Title()->SortMarker(), smNoneEh);
    EXPECT_TRUE(Col("ID")->Visible());
    // Qty: negative numbers leave the values, marker up, hidden; sort places renumbered.
    EXPECT_EQ(Col("Qty")->Width(), 64);
    EXPECT_EQ(Col("Qty")->Title()->SortMarker(), smUpEh);
    EXPECT_EQ(Col("Qty")->Title()->SortIndex(), 1);
    EXPECT_FALSE(Col("Qty")->Visible());
    EXPECT_EQ(Col("Qty")->DropDownRows(), 7u);
    EXPECT_EQ(Col("Qty")->InRowLineHeight(), 1);
    // Only Qty counts as marked; ID's 9 and Name's damaged words add no marker.
    EXPECT_EQ(Grid->SortMarkedColumns()->Count(), 1);
    EXPECT_EQ(Grid->RowHeight(), 0);
    // Unknown or damaged entries never add columns.
    EXPECT_EQ(Grid->Columns()->Count(), 3);
}

// Numbers far beyond any size a grid shows are damage too: they leave every property as it was.
TEST_F(LayoutFixture, NumbersBeyondAnyGridSizeAreIgnored) {
    {
        TMemIniFile ini(Ini());
        // 2147483647 is INT_MAX. Only the fourth word, 0 for hidden, is sound, along with the
        // marker word 1.
        for (const char* f : {"G.ID", "G.Name", "G.Qty"})
            ini.WriteString(QStringLiteral("S"), QString::fromLatin1(f),
                            QStringLiteral("2147483647,2147483647,1,0,2147483647,2147483647,2147483647,"
                                           "2147483647,2147483647"));
        ini.WriteString(QStringLiteral("S"), QStringLiteral("(Default)"),
                        QStringLiteral("2147483647,99999999"));
        ini.UpdateFile();
    }
    Grid->SetRowHeight(25);
    Grid->RestoreGridLayoutIni(Ini(), QStringLiteral("S"), kAll);
    // Lets any deferred layout run before the widths and heights are checked.
    Pump();
    EXPECT_EQ(Order(), (QStringList{"ID", "Name", "Qty"}));
    for (const char* f : {"ID", "Name", "Qty"}) {
        EXPECT_EQ(Col(f)->Width(), 64) << f;
        EXPECT_FALSE(Col(f)->Visible()) << f; // the words that are sound still count
        EXPECT_EQ(Col(f)->DropDownRows(), 7u) << f;
        EXPECT_EQ(Col(f)->DropDownWidth(), 0) << f;
        EXPECT_EQ(Col(f)->InRowLinePos(), 0) << f;
        EXPECT_EQ(Col(f)->InRowLineHeight(), 1) << f;
    }
    EXPECT_EQ(Grid->RowHeight(), 0);
    EXPECT_EQ(Grid->RowLines(), 0);
}

// A word with a NUL inside is no number, in whichever word it stands.
TEST_F(LayoutFixture, WordsHoldingANulAreNoNumbers) {
    // Restored straight from the in-memory object, so no UpdateFile is needed.
    TMemIniFile ini(Ini());
    const QChar nul(0);
    // The index word 2 is sound, and ID moves to the end. The width word with the NUL is refused,
    // so ID keeps 64.
    ini.WriteString(QStringLiteral("S"), QStringLiteral("G.ID"), QStringLiteral("2,7") + nul + QStringLiteral("9"));
    // The index word with the NUL is refused, so Qty is not moved. The width word 90 is sound and
    // applied.
    ini.WriteString(QStringLiteral("S"), QStringLiteral("G.Qty"), QStringLiteral("0") + nul + QStringLiteral("1,90"));
    Grid->RestoreColumnsLayout(&ini, QStringLiteral("S"), kAll);
    EXPECT_EQ(Col("ID")->Width(), 64);
    EXPECT_EQ(Col("Qty")->Width(), 90);
    EXPECT_EQ(Order(), (QStringList{"Name", "Qty", "ID"}));
}

// Name is saved at 200 and reset to 64 before auto-fit is turned on. Restoring widths must leave
// auto-fit on and leave Name wider than ID after fitting.
TEST_F(LayoutFixture, AutoFitTakesRestoredWidthsAsItsBase) {
    Col("Name")->SetWidth(200);
    Grid->SaveColumnsLayoutIni(Ini(), QStringLiteral("S"), true);
    Col("Name")->SetWidth(64);
    Grid->SetAutoFitColWidths(true);
    Grid->RestoreColumnsLayoutIni(Ini(), QStringLiteral("S"), TDBGridEhRestoreParams{grpColWidthsEh});
    EXPECT_TRUE(Grid->AutoFitColWidths());
    EXPECT_GT(Col("Name")->Width(), Col("ID")->Width());
}

TEST_F(LayoutFixture, Interceptors) {
    TColumnsEhPropertyInterceptor cols(Grid->Columns());
    // The interceptor reports the order as quoted field names, comma-separated.
    EXPECT_EQ(cols.ColumnsIndex(), QStringLiteral("\"ID\",\"Name\",\"Qty\""));
    // The result Qty, Name, ID shows the lowercase "id" did not place ID second.
    cols.SetColumnsIndex(QStringLiteral("\"Qty\",\"id\",\"ID\""));
    EXPECT_EQ(Order(), (QStringList{"Qty", "Name", "ID"}));

    TColumnEhPropertyInterceptor width(Col("Name"));
    // Without auto-fit, the interceptor writes Width directly.
    width.SetWidth(90);
    EXPECT_EQ(Col("Name")->Width(), 90);
    Grid->SetAutoFitColWidths(true);
    // With auto-fit on, the same call lands in InitWidth instead.
    width.SetWidth(33);
    EXPECT_EQ(Col("Name")->InitWidth(), 33);
    // Looking up the interceptor class for TColumnEh must find the column interceptor registered
    // for it.
    EXPECT_EQ(FindPropertyInterceptorClass(&TColumnEh::StaticClassInfo()).Info,
              &TColumnEhPropertyInterceptor::StaticClassInfo());
}

} // namespace
