// A handler the grid calls while it paints a data cell may change the data under the rows being
// painted: delete the record of that cell or one in front of it, insert a record, filter the view.
// The paint reads nothing that went with the change, the data set and the grid stay whole, and
// the frame painted shows the rows as they are after the change.

#include "DBGridTestFixture.h"

#include "memtable/MemTableFixture.h"

#include "lib/dbgrid/DBGridEhRowPanel.h"
#include "lib/dbgrid/DBGridEhSelection.h"

#include "platform/ui/Forms.h"
#include "platform/ui/Graphics.h"

#include <QImage>
#include <QScopeGuard>
#include <QStringList>

#include <functional>

namespace {

struct PaintHandlerDataChange : DBGridFormFixture<TDBGridEh> {
    TMemTableEh* Other = nullptr;
    // Records ID 1..6 named "Name n", in that order.
    void SetUp() override {
        DBGridFormFixture::SetUp();
        Table = MakeTable({"ID:i", "Name:s"}, Form).release();
        Fill();
        // A second table over the same store, as another part of the program holds one.
        Other = Create<TMemTableEh>(Form);
        Other->SetExternalMemData(Table);
        Other->Open();
        Source->SetDataSet(Table);
        Grid->SetDataSource(Source);
        Pump();
    }
    void TearDown() override {
        ClearHandlers();
        DBGridFormFixture::TearDown();
    }
    void ClearHandlers() {
        Grid->OnGetCellParams = nullptr;
        Grid->OnDrawColumnCell = nullptr;
        Grid->OnGetBtnParams = nullptr;
        Grid->OnGetFooterParams = nullptr;
        Grid->OnDrawFooterCell = nullptr;
        for (int i = 0; i < Grid->Columns()->Count(); ++i)
            Grid->Columns()->Columns(i)->SetOnGetCellParams(nullptr);
    }
    void Fill() {
        Table->DisableControls();
        Table->SetFiltered(false);
        Table->EmptyTable();
        for (int i = 1; i <= 6; ++i)
            AppendRow(Table, {Variant(i), Variant(QStringLiteral("Name %1").arg(i))});
        Table->First();
        Table->EnableControls();
    }
    int Id() { return Table->FieldByName(QStringLiteral("ID"))->AsInteger(); }
    // The second table changes record Id: deletes it, inserts 7 in front of it, renames it.
    void OtherDeletes(int Id) {
        ASSERT_TRUE(Other->Locate(QStringLiteral("ID"), Variant(Id), {}));
        Other->Delete();
    }
    void OtherInsertsBefore(int Id) {
        ASSERT_TRUE(Other->Locate(QStringLiteral("ID"), Variant(Id), {}));
        Other->Insert();
        Other->FieldByName(QStringLiteral("ID"))->SetAsInteger(7);
        Other->Post();
    }
    void OtherRenames(int Id) {
        ASSERT_TRUE(Other->Locate(QStringLiteral("ID"), Variant(Id), {}));
        Other->Edit();
        Other->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("Renamed"));
        Other->Post();
    }
    // The user types into the current record's name (the grid's table in edit).
    void Type() {
        Table->Edit();
        Table->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("typed"));
    }
    void ExpectTypedThenCancel() {
        EXPECT_EQ(Table->State(), dsEdit);
        EXPECT_EQ(Table->FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("typed"));
        Table->Cancel();
    }
    // The IDs of the records in view order.
    std::string Ids() {
        QStringList ids;
        Table->DisableControls();
        const TBookmark bm = Table->GetBookmark();
        for (Table->First(); !Table->Eof(); Table->Next())
            ids << QString::number(Id());
        Table->GotoBookmark(bm);
        Table->EnableControls();
        return ids.join(u' ').toStdString();
    }
    QImage Frame() {
        TBitmap bmp;
        bmp.SetSize(Grid->Width(), Grid->Height());
        Grid->PaintTo(bmp.Canvas(), 0, 0);
        return bmp.ToImage();
    }
};

TEST_F(PaintHandlerDataChange, CellHandlerChangingTheRowsLeavesWholeDataAndAFrameOfTheNewRows) {
    using Step = std::function<void(PaintHandlerDataChange&)>;
    struct Case {
        const char* what;
        int paintedId;  // the change is made the first time this record's cell asks
        int currentId;  // the cursor's record while the grid paints
        bool byColumn;  // the column's handler, else the grid's
        Step change;
        const char* ids;
        Step before = nullptr; // before the paint
        Step after = nullptr;  // after it (and after the frame is compared), undoing `before`
        bool sameFrame = true; // the grid heard of the change (its table's controls enabled)
    };
    const Case cases[] = {
        {"the current record painted is deleted", 2, 2, false, [](auto& t) { t.Table->Delete(); },
         "1 3 4 5 6"},
        {"the column's handler deletes the current record", 2, 2, true, [](auto& t) { t.Table->Delete(); },
         "1 3 4 5 6"},
        {"the painted record is made current and deleted", 2, 5, false,
         [](auto& t) {
             ASSERT_TRUE(t.Table->Locate(QStringLiteral("ID"), Variant(2), {}));
             t.Table->Delete();
         },
         "1 3 4 5 6"},
        {"a record in front of the painted one is deleted", 4, 1, false, [](auto& t) { t.Table->Delete(); },
         "2 3 4 5 6"},
        {"the last record is deleted while the first is painted", 1, 6, false, [](auto& t) { t.Table->Delete(); },
         "1 2 3 4 5"},
        {"a record is inserted in front of the painted one", 3, 2, false,
         [](auto& t) {
             t.Table->Insert();
             t.Table->FieldByName(QStringLiteral("ID"))->SetAsInteger(7);
             t.Table->Post();
         },
         "1 7 2 3 4 5 6"},
        {"a filter takes the painted record out of view", 2, 1, false,
         [](auto& t) {
             t.Table->SetFilter(QStringLiteral("ID <> 2 AND ID <> 3"));
             t.Table->SetFiltered(true);
         },
         "1 4 5 6"},
        // The change by a second table over the store.
        {"another table deletes the painted record", 2, 2, false, [](auto& t) { t.OtherDeletes(2); },
         "1 3 4 5 6"},
        {"another table deletes a record in front", 4, 1, true, [](auto& t) { t.OtherDeletes(3); },
         "1 2 4 5 6"},
        {"another table inserts in front of the painted record", 3, 2, false,
         [](auto& t) { t.OtherInsertsBefore(3); }, "1 2 7 3 4 5 6"},
        {"another table renames the painted record", 2, 5, false, [](auto& t) { t.OtherRenames(2); },
         "1 2 3 4 5 6"},
        {"another table deletes the painted record while the user types in the current one", 3, 1, false,
         [](auto& t) { t.OtherDeletes(3); }, "1 2 4 5 6", [](auto& t) { t.Type(); },
         [](auto& t) { t.ExpectTypedThenCancel(); }},
        {"another table renames the record the user types in", 2, 2, false, [](auto& t) { t.OtherRenames(2); },
         "1 2 3 4 5 6", [](auto& t) { t.Type(); }, [](auto& t) { t.ExpectTypedThenCancel(); }},
        {"another table inserts in front while the user types", 4, 3, true,
         [](auto& t) { t.OtherInsertsBefore(2); }, "1 7 2 3 4 5 6", [](auto& t) { t.Type(); },
         [](auto& t) { t.ExpectTypedThenCancel(); }},
        {"another table deletes the painted record, the grid's table's controls disabled", 2, 2, false,
         [](auto& t) { t.OtherDeletes(2); }, "1 3 4 5 6", [](auto& t) { t.Table->DisableControls(); },
         [](auto& t) { t.Table->EnableControls(); }, false},
        {"another table inserts in front, the grid's table's controls disabled", 3, 1, false,
         [](auto& t) { t.OtherInsertsBefore(2); }, "1 7 2 3 4 5 6",
         [](auto& t) { t.Table->DisableControls(); }, [](auto& t) { t.Table->EnableControls(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fill();
        ASSERT_TRUE(Table->Locate(QStringLiteral("ID"), Variant(c.currentId), {}));
        Pump();
        if (c.before) c.before(*this);
        bool changed = false;
        auto once = [&] {
            if (changed || Id() != c.paintedId) return;
            changed = true;
            c.change(*this);
        };
        if (c.byColumn)
            Grid->Columns()->Columns(1)->SetOnGetCellParams(TColumnEh::TGetColCellParamsEventEh::Callable(
                [&](TColumnEh*, bool, TAxisColCellParamsEh*) { once(); }));
        else
            Grid->OnGetCellParams = TGetCellEhParamsEvent::Callable(
                [&](TObject*, TColumnEh* Column, TFont*, TColor&, TGridDrawState) {
                    if (Column->Index() == 1) once();
                });
        const QImage painted = Frame();
        Grid->OnGetCellParams = nullptr;
        Grid->Columns()->Columns(1)->SetOnGetCellParams(nullptr);
        EXPECT_TRUE(changed);
        // What was painted is the whole frame of the rows as they are now.
        if (c.sameFrame) {
            EXPECT_TRUE(painted == Frame());
        }
        if (c.after) c.after(*this);
        EXPECT_EQ(Table->State(), dsBrowse);
        EXPECT_EQ(Ids(), c.ids);
        EXPECT_TRUE(Grid->CheckDataConsistency());
        EXPECT_EQ(Grid->RowCount(), Grid->TopDataOffset() + Table->RecordCount());
    }
}

// A handler the grid calls while it paints a column's cell may free that column, move it, hide it,
// bind it to another field or have the columns made again from the fields. The paint reads
// nothing of a column that went, and the frame painted shows the columns as they are after it.
TEST_F(PaintHandlerDataChange, HandlerChangingThePaintedColumnLeavesAFrameOfTheNewColumns) {
    enum Where { GridCellParams, ColumnCellParams, DrawColumnCell, TitleParams, FooterParams, DrawFooter };
    struct Change {
        const char* what;
        std::function<void(PaintHandlerDataChange&, TColumnEh*)> make;
        const char* fields; // the columns' fields after it, in order
    };
    const Change changes[] = {
        {"freed", [](auto&, TColumnEh* c) { c->Free(); }, "ID"},
        {"moved", [](auto&, TColumnEh* c) { c->SetIndex(0); }, "Name ID"},
        {"hidden", [](auto&, TColumnEh* c) { c->SetVisible(false); }, "ID Name"},
        {"bound to another field", [](auto&, TColumnEh* c) { c->SetFieldName(QStringLiteral("ID")); }, "ID ID"},
        {"made again", [](auto& t, TColumnEh*) { t.Grid->Columns()->SetState(csDefault); }, "ID Name"},
    };
    const struct {
        const char* what;
        Where where;
    } places[] = {
        {"grid's cell params", GridCellParams}, {"column's cell params", ColumnCellParams},
        {"drawing a data cell", DrawColumnCell}, {"title params", TitleParams},
        {"footer params", FooterParams},        {"drawing a footer", DrawFooter},
    };
    // The grid plain, with its first column frozen, as a row panel, with the painted column
    // selected, with a rectangle over both columns selected.
    const struct {
        const char* what;
        std::function<void(PaintHandlerDataChange&)> set;
    } modes[] = {
        {"plain", [](auto&) {}},
        {"frozen", [](auto& t) { t.Grid->SetFrozenCols(1); }},
        {"row panel", [](auto& t) { t.Grid->RowPanel()->SetActive(true); }},
        {"column selected",
         [](auto& t) { t.Grid->Selection()->Columns()->Select(t.Grid->Columns()->Columns(1), false); }},
        {"rectangle selected",
         [](auto& t) {
             t.Table->First();
             t.Grid->Selection()->Rect()->Select(0, t.Table->GetBookmark(), false);
             t.Table->Next();
             t.Table->Next();
             t.Grid->Selection()->Rect()->Select(1, t.Table->GetBookmark(), true);
         }},
    };
    auto fields = [this] {
        QStringList names;
        for (int i = 0; i < Grid->Columns()->Count(); ++i)
            names << Grid->Columns()->Columns(i)->FieldName();
        return names.join(u' ').toStdString();
    };
    for (const auto& mode : modes)
    for (const auto& place : places)
        for (const Change& change : changes) {
            SCOPED_TRACE(std::string(mode.what) + ", " + place.what + ", the column " + change.what);
            Fill();
            Grid->Selection()->Clear();
            Grid->SetFrozenCols(0);
            Grid->RowPanel()->SetActive(false);
            Grid->Columns()->SetState(csDefault);
            Grid->Columns()->SetState(csCustomized);
            Grid->SetFooterRowCount(1);
            for (int i = 0; i < Grid->Columns()->Count(); ++i)
                Grid->Columns()->Columns(i)->Footer()->SetValueType(fvtCount);
            TColumnEh* painted = Grid->Columns()->Columns(1);
            mode.set(*this);
            if (std::string(mode.what).find("selected") != std::string::npos) {
                EXPECT_NE(Grid->Selection()->SelectionType(), gstNon);
            }
            Pump();
            bool changed = false;
            auto once = [&](TColumnEh* column) {
                if (changed || column != painted) return;
                changed = true;
                change.make(*this, column);
            };
            switch (place.where) {
            case GridCellParams:
                Grid->OnGetCellParams = TGetCellEhParamsEvent::Callable(
                    [&](TObject*, TColumnEh* c, TFont*, TColor&, TGridDrawState) { once(c); });
                break;
            case ColumnCellParams:
                painted->SetOnGetCellParams(TColumnEh::TGetColCellParamsEventEh::Callable(
                    [&](TColumnEh* c, bool, TAxisColCellParamsEh*) { once(c); }));
                break;
            case DrawColumnCell:
                Grid->OnDrawColumnCell = TDrawColumnEhCellEvent::Callable(
                    [&](TObject*, const TRect&, int, TColumnEh* c, TGridDrawState) { once(c); });
                break;
            case TitleParams:
                Grid->OnGetBtnParams = TGetBtnEhParamsEvent::Callable(
                    [&](TObject*, TColumnEh* c, TFont*, TColor&, TSortMarkerEh&, bool) { once(c); });
                break;
            case FooterParams:
                Grid->OnGetFooterParams = TGetFooterParamsEvent::Callable(
                    [&](TObject*, int, int, TColumnEh* c, TFont*, TColor&, TAlignment&, TGridDrawState,
                        String&) { once(c); });
                break;
            case DrawFooter:
                Grid->OnDrawFooterCell = TDrawFooterCellEvent::Callable(
                    [&](TObject*, int, int, TColumnEh* c, TRect, TGridDrawState) { once(c); });
                break;
            }
            const QImage frame = Frame();
            ClearHandlers();
            EXPECT_TRUE(changed);
            EXPECT_EQ(fields(), change.fields);
            EXPECT_EQ(Table->State(), dsBrowse);
            EXPECT_TRUE(Grid->CheckDataConsistency());
            EXPECT_TRUE(frame == Frame());
        }
}

// A handler that changes the data or the columns and then raises: the paint ends, the guard
// reports the error once, the data set and the grid stay whole, and the next paint shows the
// rows and columns as they are.
TEST_F(PaintHandlerDataChange, HandlerRaisingAfterAChangeLeavesWholeDataAndARightNextPaint) {
    enum Where { CellParams, DrawColumnCell, TitleParams, FooterParams };
    using Step = std::function<void(PaintHandlerDataChange&, TColumnEh*)>;
    const struct Case {
        const char* what;
        Where where;
        Step change;
        const char* ids;
        const char* fields;
    } cases[] = {
        {"a cell's handler deletes its record", CellParams, [](auto& t, TColumnEh*) { t.Table->Delete(); },
         "1 3 4 5 6", "ID Name"},
        {"a cell's handler has another table delete its record", CellParams,
         [](auto& t, TColumnEh*) { t.OtherDeletes(2); }, "1 3 4 5 6", "ID Name"},
        {"a cell's handler inserts in front", CellParams,
         [](auto& t, TColumnEh*) { t.OtherInsertsBefore(1); }, "7 1 2 3 4 5 6", "ID Name"},
        {"a cell's handler frees its column", CellParams, [](auto&, TColumnEh* c) { c->Free(); }, "1 2 3 4 5 6",
         "ID"},
        {"a drawing handler deletes its record", DrawColumnCell, [](auto& t, TColumnEh*) { t.Table->Delete(); },
         "1 3 4 5 6", "ID Name"},
        {"a drawing handler makes the columns again", DrawColumnCell,
         [](auto& t, TColumnEh*) { t.Grid->Columns()->SetState(csDefault); }, "1 2 3 4 5 6", "ID Name"},
        {"a title's handler frees its column", TitleParams, [](auto&, TColumnEh* c) { c->Free(); },
         "1 2 3 4 5 6", "ID"},
        {"a footer's handler deletes a record", FooterParams, [](auto& t, TColumnEh*) { t.Table->Delete(); },
         "1 3 4 5 6", "ID Name"},
    };
    auto fields = [this] {
        QStringList names;
        for (int i = 0; i < Grid->Columns()->Count(); ++i)
            names << Grid->Columns()->Columns(i)->FieldName();
        return names.join(u' ').toStdString();
    };
    QStringList reported;
    Application->OnException =
        TExceptionEvent::Callable([&](TObject*, Exception* e) { reported << e->Message(); });
    const auto noHandler = qScopeGuard([] { Application->OnException = TExceptionEvent(); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fill();
        Grid->Columns()->SetState(csDefault);
        Grid->Columns()->SetState(csCustomized);
        Grid->SetFooterRowCount(1);
        ASSERT_TRUE(Table->Locate(QStringLiteral("ID"), Variant(2), {}));
        TColumnEh* painted = Grid->Columns()->Columns(1);
        Pump();
        reported.clear();
        bool changed = false;
        // Record 2's Name cell (any Name cell for the title and the footer) changes and raises.
        auto once = [&](TColumnEh* column, bool anyRecord) {
            if (changed || column != painted || (!anyRecord && Id() != 2)) return;
            changed = true;
            c.change(*this, column);
            throw Exception(QStringLiteral("handler failed"));
        };
        switch (c.where) {
        case CellParams:
            Grid->OnGetCellParams = TGetCellEhParamsEvent::Callable(
                [&](TObject*, TColumnEh* col, TFont*, TColor&, TGridDrawState) { once(col, false); });
            break;
        case DrawColumnCell:
            Grid->OnDrawColumnCell = TDrawColumnEhCellEvent::Callable(
                [&](TObject*, const TRect&, int, TColumnEh* col, TGridDrawState) { once(col, false); });
            break;
        case TitleParams:
            Grid->OnGetBtnParams = TGetBtnEhParamsEvent::Callable(
                [&](TObject*, TColumnEh* col, TFont*, TColor&, TSortMarkerEh&, bool) { once(col, true); });
            break;
        case FooterParams:
            Grid->OnGetFooterParams = TGetFooterParamsEvent::Callable(
                [&](TObject*, int, int, TColumnEh* col, TFont*, TColor&, TAlignment&, TGridDrawState, String&) {
                    once(col, true);
                });
            break;
        }
        Grid->Repaint();
        Pump();
        ClearHandlers();
        EXPECT_TRUE(changed);
        EXPECT_EQ(reported.join(u'|').toStdString(), "handler failed");
        EXPECT_EQ(Table->State(), dsBrowse);
        EXPECT_EQ(fields(), c.fields);
        EXPECT_TRUE(Grid->CheckDataConsistency());
        EXPECT_EQ(Grid->RowCount(), Grid->TopDataOffset() + Table->RecordCount());
        // The next paint is the one of a grid that reads everything afresh.
        const QImage next = Frame();
        EXPECT_EQ(Ids(), c.ids);
        Table->DisableControls();
        Table->EnableControls();
        Grid->LayoutChanged();
        Pump();
        EXPECT_TRUE(next == Frame());
    }
}

} // namespace

// A paint whose handlers change nothing paints its frame once, whatever the grid shows: the
// counts of changes that call for a second frame move only with a change.
TEST_F(PaintHandlerDataChange, PaintThatChangesNothingPaintsItsFrameOnce) {
    using Step = std::function<void(PaintHandlerDataChange&)>;
    const struct {
        const char* what;
        Step set;
    } layouts[] = {
        {"plain", [](auto&) {}},
        {"frozen", [](auto& t) { t.Grid->SetFrozenCols(1); }},
        {"row panel", [](auto& t) { t.Grid->RowPanel()->SetActive(true); }},
        {"widths fitted", [](auto& t) { t.Grid->SetAutoFitColWidths(true); }},
        {"footers",
         [](auto& t) {
             t.Grid->SetFooterRowCount(1);
             t.Grid->Columns()->Columns(0)->Footer()->SetValueType(fvtSum);
         }},
        {"in edit", [](auto& t) { t.Type(); }},
    };
    for (const auto& l : layouts) {
        SCOPED_TRACE(l.what);
        l.set(*this);
        Pump();
        int asked = 0;
        Grid->OnGetCellParams = TGetCellEhParamsEvent::Callable(
            [&](TObject*, TColumnEh* c, TFont*, TColor&, TGridDrawState) {
                if (c->Index() == 1 && Id() == 1) ++asked;
            });
        Frame();
        EXPECT_EQ(asked, 1);
        Grid->OnGetCellParams = nullptr;
        if (Table->State() == dsEdit) Table->Cancel();
        Grid->SetFrozenCols(0);
        Grid->RowPanel()->SetActive(false);
        Grid->SetAutoFitColWidths(false);
        Grid->SetFooterRowCount(0);
    }
}
