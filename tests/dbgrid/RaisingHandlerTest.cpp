// A user's handler that raises while the grid restores the data set, the layout or the sum list
// must give its exception to the caller, never end the program, and leave grid, table and
// selection as they were.

#include "DBGridTestFixture.h"

#include "lib/dbgrid/DBGridEhImpExp.h"
#include "lib/dbgrid/DBGridEhSearch.h"
#include "lib/dbgrid/DBGridEhSelection.h"
#include "lib/dbgrid/DBSumLst.h"

#include <QScopeGuard>

namespace {

struct RaisingHandlerTest : DBGridFormFixture<TDBGridEh> {
    // Where the grid and table stand, and what is selected.
    struct Snapshot {
        int RecNo, Row, Col, RecordCount, Selected;
        TDataSetState State;
        TDBGridEhSelectionType SelectionType;
        bool operator==(const Snapshot&) const = default;
    };

    // Ten records: ID 1..10, Name "Name n", Flag n odd; records 2 and 3 selected, the cursor on 5.
    void SetUp() override {
        DBGridFormFixture::SetUp();
        Table = Create<TMemTableEh>(Form);
        Table->FieldDefs()->Add(QStringLiteral("ID"), ftInteger);
        Table->FieldDefs()->Add(QStringLiteral("Name"), ftString, 20);
        Table->FieldDefs()->Add(QStringLiteral("Flag"), ftBoolean);
        Table->CreateDataSet();
        for (int i = 1; i <= 10; ++i)
            Table->AppendRecord({Variant(i), Variant(QStringLiteral("Name %1").arg(i)), Variant(i % 2 == 1)});
        Source->SetDataSet(Table);
        Grid->SetDataSource(Source);
        Grid->SetOptions(Grid->Options() + TDBGridOptions{dgMultiSelect});
        for (int id : {2, 3}) {
            Table->Locate(QStringLiteral("ID"), Variant(id), {});
            Grid->SelectedRows()->SetCurrentRowSelected(true);
        }
        Table->Locate(QStringLiteral("ID"), Variant(5), {});
        Grid->SetSelectedIndex(1);
        Pump();
    }
    void TearDown() override {
        Source->OnDataChange = TDataChangeEvent();
        Table->AfterScroll = TDataSetNotifyEvent();
        DBGridFormFixture::TearDown();
    }

    Snapshot Take() const {
        return {Table->RecNo(),
                Grid->Row(),
                Grid->Col(),
                Table->RecordCount(),
                Grid->SelectedRows()->Count(),
                Table->State(),
                Grid->Selection()->SelectionType()};
    }
    void RaiseOnDataChange() {
        Source->OnDataChange = TDataChangeEvent::Callable(
            [](TObject*, TField*) { throw Exception(QStringLiteral("data change failed")); });
    }
    // The exception is the handler's, and the data set takes part in the grid again.
    template <class F> void ExpectHandlerError(F Call, const QString& Message) {
        try {
            Call();
            ADD_FAILURE() << "no exception";
        } catch (const Exception& E) {
            EXPECT_EQ(E.Message(), Message);
        }
        Source->OnDataChange = TDataChangeEvent();
        Table->AfterScroll = TDataSetNotifyEvent();
        EXPECT_FALSE(Table->ControlsDisabled());
    }
    // A sum footer on the Boolean Flag (summed by walking the records) and one on a field the
    // table lacks, with the sum list still off.
    void AddWalkingSumOverMissingField() {
        Grid->SumList()->SetActive(false);
        Grid->Columns()->Columns(2)->Footer()->SetValueType(fvtSum);
        TColumnFooterEh* missing = Grid->Columns()->Columns(0)->Footer();
        missing->SetFieldName(QStringLiteral("NoSuchField"));
        missing->SetValueType(fvtSum);
    }
};

TEST_F(RaisingHandlerTest, CsvExportGivesTheErrorAndRestoresTheRecord) {
    const Snapshot before = Take();
    RaiseOnDataChange();
    TDBGridEhExportAsCSV e;
    e.SetDBGridEh(Grid);
    TMemoryStream s;
    ExpectHandlerError([&] { e.ExportToStream(&s, true); }, QStringLiteral("data change failed"));
    EXPECT_EQ(Take(), before);
}

TEST_F(RaisingHandlerTest, TextSearchGivesTheErrorAndRestoresTheRecord) {
    const Snapshot before = Take();
    RaiseOnDataChange();
    ExpectHandlerError(
        [&] {
            LocateTextInGrid(Grid, String(), QStringLiteral("nowhere"), {ltoAllFieldsEh}, ltdAllEh,
                             ltmAnyPartEh);
        },
        QStringLiteral("data change failed"));
    EXPECT_EQ(Take(), before);
}

TEST_F(RaisingHandlerTest, OptimizingWidthsGivesTheScrollErrorAndRestoresTheRecord) {
    const Snapshot before = Take();
    Table->AfterScroll =
        TDataSetNotifyEvent::Callable([](TDataSet*) { throw Exception(QStringLiteral("scroll failed")); });
    ExpectHandlerError([&] { Grid->Columns()->Columns(1)->OptimizeWidth(); },
                       QStringLiteral("scroll failed"));
    EXPECT_EQ(Take(), before);
}

TEST_F(RaisingHandlerTest, ClearingTheSearchFilterGivesTheErrorAndRemovesTheFilter) {
    Grid->ApplySearchFilter(QStringLiteral("Name 3"));
    ASSERT_TRUE(Grid->SearchFilterActive());
    ASSERT_EQ(Table->RecordCount(), 1);
    RaiseOnDataChange();
    ExpectHandlerError([&] { Grid->ApplySearchFilter(String()); }, QStringLiteral("data change failed"));
    EXPECT_FALSE(Grid->SearchFilterActive());
    EXPECT_EQ(Table->RecordCount(), 10);
    EXPECT_EQ(Table->FieldByName(QStringLiteral("ID"))->AsInteger(), 3);
    // The grid works on: the filter can be applied again (within the rows selected at first).
    Grid->ApplySearchFilter(QStringLiteral("Name 2"));
    EXPECT_EQ(Table->RecordCount(), 1);
}

TEST_F(RaisingHandlerTest, FreeingAGridWithItsSearchFilterOnGivesTheErrorAndFreesTheGrid) {
    Grid->ApplySearchFilter(QStringLiteral("Name 3"));
    ASSERT_EQ(Table->RecordCount(), 1);
    RaiseOnDataChange();
    TDBGridEh* grid = Grid;
    Grid = nullptr;
    ExpectHandlerError([&] { grid->Free(); }, QStringLiteral("data change failed"));
    // The table no longer asks the freed grid which records to show.
    EXPECT_EQ(Form->ComponentCount(), 2);
    Table->Refresh();
    EXPECT_EQ(Table->RecordCount(), 10);
}

// A sum over a field the table lacks has no value and fails nothing: the filter is applied
// and the other footers keep their values.
TEST_F(RaisingHandlerTest, ApplyingTheFilterWithASumOverAMissingFieldFinishesItsWork) {
    AddWalkingSumOverMissingField();
    EXPECT_NO_THROW(Grid->SumList()->SetActive(true));
    const Snapshot before = Take();
    Grid->SetLeftCol(2);
    EXPECT_NO_THROW(Grid->ApplyFilter());
    EXPECT_FALSE(Table->ControlsDisabled());
    EXPECT_EQ(Take(), before);
    EXPECT_TRUE(Grid->Columns()->Columns(0)->Footer()->SumValue().IsNull());
    EXPECT_FALSE(Grid->Columns()->Columns(2)->Footer()->SumValue().IsNull());
}

TEST_F(RaisingHandlerTest, ASumFooterOverAMissingFieldHasNoValueAndKeepsTheOthers) {
    Grid->SumList()->SetActive(true);
    Grid->Columns()->Columns(2)->Footer()->SetValueType(fvtSum);
    const Snapshot before = Take();
    const Variant flags = Grid->Columns()->Columns(2)->Footer()->SumValue();
    TColumnFooterEh* missing = Grid->Columns()->Columns(0)->Footer();
    missing->SetFieldName(QStringLiteral("NoSuchField"));
    EXPECT_NO_THROW(missing->SetValueType(fvtSum));
    EXPECT_FALSE(Table->ControlsDisabled());
    EXPECT_EQ(Take(), before);
    EXPECT_TRUE(missing->SumValue().IsNull());
    EXPECT_EQ(Grid->Columns()->Columns(2)->Footer()->SumValue(), flags);
    EXPECT_EQ(Grid->SumList()->SumCollection()->UpdateCount(), 0);
}

} // namespace

// Freeing grid parts while a handler raises: the error reaches the caller after Free(), and is
// reported (never let out of a destructor) after a plain delete.
struct RaisingTeardownTest : RaisingHandlerTest {
    static inline String Reported;
    void (*SavedHandler)(TObject*) = nullptr;
    void SetUp() override {
        RaisingHandlerTest::SetUp();
        Reported.clear();
        SavedHandler = ApplicationHandleException;
        ApplicationHandleException = [](TObject*) {
            try {
                throw;
            } catch (const Exception& E) {
                Reported = E.Message();
            }
        };
    }
    void TearDown() override {
        ApplicationHandleException = SavedHandler;
        RaisingHandlerTest::TearDown();
    }
    static TNotifyEvent Raising(const char* Message) {
        return TNotifyEvent::Callable([Message](TObject*) { throw Exception(QString::fromLatin1(Message)); });
    }
};

TEST_F(RaisingTeardownTest, DeletingAGridWhoseSumListRaisesReportsTheError) {
    // A second grid on the same source, not focused (the screen keeps its focused control).
    const int links = Source->DataLinkCount();
    auto* grid = Create<TDBGridEh>(Form);
    grid->SetParent(Form);
    grid->SetDataSource(Source);
    grid->SumList()->SetActive(false);
    grid->SumList()->SumListChanged = Raising("sums failed");
    delete grid;
    EXPECT_EQ(Reported, QStringLiteral("sums failed"));
    EXPECT_EQ(Form->ComponentCount(), 3);
    EXPECT_EQ(Source->DataLinkCount(), links);
}

TEST_F(RaisingTeardownTest, FreeingASummedColumnGivesTheRecalcErrorAndFreesTheColumn) {
    Grid->Columns()->SetState(csCustomized);
    Grid->SumList()->SetActive(true);
    // The Boolean Flag's sum walks the records, and so calls OnRecalcAll, when ID's sum goes.
    Grid->Columns()->Columns(0)->Footer()->SetValueType(fvtSum);
    Grid->Columns()->Columns(2)->Footer()->SetValueType(fvtSum);
    ASSERT_EQ(Grid->SumList()->SumCollection()->Count(), 2);
    Grid->SumList()->OnRecalcAll = Raising("recalc failed");
    ExpectHandlerError([&] { Grid->Columns()->Columns(0)->Free(); }, QStringLiteral("recalc failed"));
    EXPECT_EQ(Grid->Columns()->Count(), 2);
    EXPECT_EQ(Grid->SumList()->SumCollection()->Count(), 1);
    EXPECT_TRUE(Reported.isEmpty());
}

// Painting restores the canvas font after each cell; a font change handler that raises there
// gives its error to the caller of the paint, and the grid paints again once it is gone.
TEST_F(RaisingHandlerTest, PaintingWithARaisingFontHandlerGivesTheError) {
    // The handler starts raising when a cell takes the Name title's font (size 17), and so
    // raises again when the cell gives the canvas its font back.
    Grid->Columns()->Columns(1)->Title()->Font()->SetSize(17);
    TFont* font = Grid->Canvas()->Font();
    const TNotifyEvent canvasHandler = font->OnChange;
    static bool armed;
    armed = false;
    font->OnChange = TNotifyEvent::Callable([font](TObject*) {
        if (font->Size() == 17) armed = true;
        if (armed) throw Exception(QStringLiteral("font failed"));
    });
    TBitmap bmp;
    bmp.SetSize(Grid->Width(), Grid->Height());
    try {
        Grid->PaintTo(bmp.Canvas(), 0, 0);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("font failed"));
    }
    EXPECT_TRUE(armed);
    font->OnChange = canvasHandler;
    Grid->PaintTo(bmp.Canvas(), 0, 0);
}

namespace {
// A grid whose next layout fails while Raise is set.
class TLayoutRaisingGrid : public TDBGridEh {
    KVT_CLASS(TLayoutRaisingGrid, TDBGridEh)
public:
    using TDBGridEh::TDBGridEh;
    bool Raise = false;

protected:
    void RebuildLayout() override {
        if (Raise) throw Exception(QStringLiteral("layout failed"));
        TDBGridEh::RebuildLayout();
    }
};
} // namespace

// A style deleted without Free() hands its grids over as Free() does: with no default style each
// is laid out again. What one grid's layout raises is reported, and the grids after it are still
// handed over.
TEST_F(RaisingTeardownTest, DeletingAStyleLaysItsGridsOutAndReportsWhatRaises) {
    TDBGridEhStyle* saved = DefaultGridStyle();
    const auto restore = qScopeGuard([&] {
        SetDefaultGridStyle(saved);
        Grid->SetStyle(saved);
    });
    SetDefaultGridStyle(nullptr);
    auto* raising = Create<TLayoutRaisingGrid>(Form);
    raising->SetParent(Form);
    raising->SetDataSource(Source);
    auto* style = new TDBGridEhStyle(nullptr);
    Grid->SetStyle(style);
    raising->SetStyle(style); // the last registered goes first
    raising->Raise = true;
    const int before = Grid->RebuildCount();
    delete style;
    raising->Raise = false;
    EXPECT_EQ(Reported, QStringLiteral("layout failed"));
    EXPECT_GT(Grid->RebuildCount(), before) << "the grid after the failing one is laid out too";
    EXPECT_EQ(Grid->Style(), nullptr);
    EXPECT_EQ(raising->Style(), nullptr);
}

// A centre that goes takes the grids' extended scrolling with it, and each grid is laid out
// again. Free() gives what one grid's layout raises to its caller, a plain delete reports it;
// either way every grid leaves the centre, the grid after the failing one is laid out too, and
// the centre is gone.
TEST_F(RaisingTeardownTest, AGoingCentreReleasesEveryGridWhateverALayoutRaises) {
    for (const bool plainDelete : {false, true}) {
        SCOPED_TRACE(plainDelete ? "delete" : "Free");
        Reported.clear();
        auto* raising = Create<TLayoutRaisingGrid>(Form);
        raising->SetParent(Form);
        raising->SetDataSource(Source);
        auto* centre = new TDBGridEhCenter();
        Grid->SetCenter(centre);
        raising->SetCenter(centre); // the last registered goes first
        ASSERT_TRUE(Grid->IsExtendedScrolling());
        raising->Raise = true;
        const int before = Grid->RebuildCount();
        if (plainDelete) {
            delete centre;
            EXPECT_EQ(Reported, QStringLiteral("layout failed"));
        } else {
            try {
                centre->Free();
                ADD_FAILURE() << "no exception";
            } catch (const Exception& E) {
                EXPECT_EQ(E.Message(), QStringLiteral("layout failed"));
            }
            EXPECT_TRUE(Reported.isEmpty());
        }
        raising->Raise = false;
        EXPECT_EQ(raising->Center(), nullptr);
        EXPECT_EQ(Grid->Center(), nullptr);
        EXPECT_FALSE(Grid->IsExtendedScrolling());
        EXPECT_GT(Grid->RebuildCount(), before) << "the grid after the failing one is laid out too";
        raising->Free();
        Grid->SetCenter(DefaultGridCenter());
        Pump();
    }
}
