// A handler the grid calls while it paints a data cell may change the data under the rows being
// painted: delete the record of that cell or one in front of it, insert a record, filter the view.
// The paint reads nothing that went with the change, the data set and the grid stay whole, and
// the frame painted shows the rows as they are after the change.

#include "DBGridTestFixture.h"

#include "memtable/MemTableFixture.h"

#include "platform/ui/Graphics.h"

#include <QImage>
#include <QStringList>

#include <functional>

namespace {

struct PaintHandlerDataChange : DBGridFormFixture<TDBGridEh> {
    // Records ID 1..6 named "Name n", in that order.
    void SetUp() override {
        DBGridFormFixture::SetUp();
        Table = MakeTable({"ID:i", "Name:s"}, Form).release();
        Fill();
        Source->SetDataSet(Table);
        Grid->SetDataSource(Source);
        Pump();
    }
    void TearDown() override {
        Grid->OnGetCellParams = nullptr;
        for (int i = 0; i < Grid->Columns()->Count(); ++i)
            Grid->Columns()->Columns(i)->SetOnGetCellParams(nullptr);
        DBGridFormFixture::TearDown();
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
    struct Case {
        const char* what;
        int paintedId;  // the change is made the first time this record's cell asks
        int currentId;  // the cursor's record while the grid paints
        bool byColumn;  // the column's handler, else the grid's
        std::function<void(PaintHandlerDataChange&)> change;
        const char* ids;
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fill();
        ASSERT_TRUE(Table->Locate(QStringLiteral("ID"), Variant(c.currentId), {}));
        Pump();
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
        EXPECT_EQ(Table->State(), dsBrowse);
        EXPECT_EQ(Ids(), c.ids);
        EXPECT_TRUE(Grid->CheckDataConsistency());
        EXPECT_EQ(Grid->RowCount(), Grid->TopDataOffset() + Table->RecordCount());
        // What was painted is the whole frame of the rows as they are now.
        EXPECT_TRUE(painted == Frame());
    }
}

} // namespace
