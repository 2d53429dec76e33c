// Writable settings of column filters and of the grids' shared behaviour centre: what a program
// may replace, and what the form stream keeps of a column filter's lookup settings.

#include "DBGridTestFixture.h"

#include "lib/dbgrid/DBGridEhCenter.h"
#include "lib/dbgrid/DBGridEhFilter.h"
#include "lib/dbgrid/DBGridEhFindDlg.h"
#include "lib/dbgrid/DBGridEhImpExp.h"
#include "platform/ui/Forms.h"

#include <memory>

namespace {

struct FilterSetters : DBGridFormFixture<TDBGridEh> {};

// The shared centre can be replaced: grids without a centre of their own follow the new one at
// once, a grid given its own keeps it, and the caller gets the old one back to free or restore.
// A replacement freed while it is in place leaves no dangling shared centre behind.
TEST_F(FilterSetters, TheSharedCentreCanBeReplaced) {
    UseTable(12);
    TDBGridEhCenter* const original = DefaultGridCenter();
    ASSERT_NE(original, nullptr);
    auto custom = std::make_unique<TDBGridEhCenter>();
    custom->STFilterDefaultStringOperator = fdoContains;
    TDBGridEhCenter own;
    // Whatever the checks below do, the original centre is in place again afterwards.
    struct Restore {
        TDBGridEhCenter* Centre;
        ~Restore() { SetDefaultGridCenter(Centre); }
    } restore{original};

    auto* other = Create<TDBGridEh>(Form);
    other->SetDataSource(Source);
    other->SetCenter(&own);
    EXPECT_EQ(SetDefaultGridCenter(custom.get()), original);
    EXPECT_EQ(DefaultGridCenter(), custom.get());
    EXPECT_EQ(Grid->Center(), custom.get());
    EXPECT_EQ(Create<TDBGridEh>(Form)->Center(), custom.get()) << "a grid made afterwards";
    EXPECT_EQ(other->Center(), &own);

    // The new centre's default operator reaches a bare value typed into a column filter.
    TSTColumnFilterEh* name = Grid->Columns()->Columns(1)->STFilter();
    name->SetExpressionStr(u"ame 1"_qs);
    EXPECT_EQ(name->Expression().Operator1, foLike);
    EXPECT_EQ(VarToStr(name->Expression().Operand1), u"%ame 1%"_qs);
    TSTColumnFilterEh* otherName = other->Columns()->Columns(1)->STFilter();
    otherName->SetExpressionStr(u"ame 1"_qs);
    EXPECT_EQ(VarToStr(otherName->Expression().Operand1), u"ame 1"_qs) << "its own centre's operator";

    custom.reset();
    EXPECT_EQ(DefaultGridCenter(), nullptr) << "the freed centre no longer serves the grids";
    EXPECT_EQ(SetDefaultGridCenter(original), nullptr);
    EXPECT_EQ(Grid->Center(), original);
}

// With no centre at all (the shared one taken away and none of the grid's own) the work that
// needs one goes on without it instead of failing: sorting leaves the data as it is, the text
// search is the built-in one, the copy of numbers runs; the find dialog is the built-in one.
TEST_F(FilterSetters, AGridWithoutAnyCentreSortsSearchesAndCopiesNothingOfIt) {
    UseTable(5);
    TDBGridEhCenter* const original = SetDefaultGridCenter(nullptr);
    struct Restore {
        TDBGridEhCenter* Centre;
        ~Restore() { SetDefaultGridCenter(Centre); }
    } restore{original};
    ASSERT_EQ(Grid->Center(), nullptr);

    TColumnEh* qty = Grid->Columns()->Columns(2);
    qty->Title()->SetNextSortMarkerValue(false);
    EXPECT_EQ(qty->Title()->SortMarker(), smDownEh) << "a number column starts descending";
    Grid->DefaultApplySorting();
    EXPECT_EQ(Table->RecNo(), 1) << "the data keeps its order";

    EXPECT_TRUE(Grid->LocateText(nullptr, u"Name"_qs, u"Name 3"_qs, TLocateTextOptionsEh{}, ltdAllEh,
                                 ltmAnyPartEh, lttInAllNodesEh));
    EXPECT_EQ(Table->RecNo(), 3);
    // The find dialog is the built-in one, opened by the grid itself.
    Grid->ShowFindDialog(u"Name"_qs, false);
    ASSERT_NE(DBGridEhFindDlg(), nullptr);
    EXPECT_TRUE(DBGridEhFindDlg()->Visible());
    EXPECT_EQ(DBGridEhFindDlg()->Grid(), Grid);
    DBGridEhFindDlg()->Close();

    TMemoryStream s;
    ExportGridToStream<TDBGridEhExportAsText>(Grid, &s, true);
    EXPECT_GT(s.Size(), 0);

    // The grid's own centre freed, or a nil assigned, leaves it without one as well: the shared
    // centre does not step in.
    SetDefaultGridCenter(original);
    auto own = std::make_unique<TDBGridEhCenter>();
    Grid->SetCenter(own.get());
    own.reset();
    EXPECT_EQ(Grid->Center(), nullptr) << "its own centre freed";
    Grid->SetCenter(original);
    EXPECT_EQ(Grid->Center(), original);
    Grid->SetCenter(nullptr);
    EXPECT_EQ(Grid->Center(), nullptr) << "a nil assigned";
}

// A column filter's lookup settings name a data source on the form; reading the grid back binds
// the same source and reads the display and key lists from it.
TEST_F(FilterSetters, LookupSettingsOfAColumnFilterRoundTrip) {
    UseTable(3);
    Form->SetName(u"FilterForm"_qs);
    Grid->SetName(u"Grid1"_qs);
    Grid->Columns()->SetState(csCustomized);
    auto* list = Create<TMemTableEh>(Form);
    list->FieldDefs()->Add(u"K"_qs, ftInteger);
    list->FieldDefs()->Add(u"T"_qs, ftString, 10);
    list->CreateDataSet();
    list->AppendRecord({Variant(1), Variant(u"one"_qs)});
    list->AppendRecord({Variant(2), Variant(u"two"_qs)});
    auto* listSource = new TDataSource(Form);
    listSource->SetName(u"ListSource1"_qs);
    listSource->SetDataSet(list);
    TSTColumnFilterEh* f = Grid->Columns()->Columns(1)->STFilter();
    f->SetDataField(u"Qty"_qs);
    f->SetKeyField(u"K"_qs);
    f->SetListField(u"T"_qs);
    f->SetListSource(listSource);

    TMemoryStream bin;
    WriteComponent(&bin, Grid);
    const String text = BinaryToText(bin);
    for (const char* line : {"STFilter.DataField = 'Qty'", "STFilter.KeyField = 'K'",
                             "STFilter.ListField = 'T'", "STFilter.ListSource = FilterForm.ListSource1"})
        EXPECT_TRUE(text.contains(QLatin1String(line))) << line << "\n" << text.toStdString();
    Grid->SetName(u"Grid0"_qs);
    TSTColumnFilterEh* r = ReadGridBack<TDBGridEh>(bin)->Columns()->Columns(1)->STFilter();
    EXPECT_EQ(r->DataField(), u"Qty"_qs);
    EXPECT_EQ(r->KeyField(), u"K"_qs);
    EXPECT_EQ(r->ListField(), u"T"_qs);
    EXPECT_EQ(r->ListSource(), listSource);
    EXPECT_EQ(r->List()->CommaText(), u"one,two"_qs);
    EXPECT_EQ(r->Keys()->CommaText(), u"1,2"_qs);
}

} // namespace
