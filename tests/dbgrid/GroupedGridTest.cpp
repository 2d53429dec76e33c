// Grouping in the data grid: rows of group trees of one, two and three levels with footers,
// expanded and collapsed; the current row and the data set's cursor moving through them;
// records added inside groups; the grouping panel and the aggregate menu; and screenshots.

#include "DBGridTestFixture.h"
#include "ErrorText.h"
#include "lib/dbgrid/DBGridEhSelection.h"

#include "memtable/MemTableFixture.h"

#include "lib/dbgrid/DBGridEhImpExp.h"
#include "lib/dbgrid/DBGridEhNavigator.h"
#include "lib/dbgrid/DBGridEhScrollBars.h"
#include "lib/dbgrid/DBGridEhRowPanel.h"
#include "lib/tools/ToolCtrlsEh.h"
#include "lib/toolscore/ToolCtrlsEhData.h"
#include "lib/dbgrid/DBGridEhSelection.h"

#include "platform/rtl/SysUtils.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"

#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <vector>
#include <functional>
#include <map>
#include <random>
#include <set>

// Opens the panel's drop and the painters' state to the tests.
class TGroupProbeGrid : public TDBGridEh {
    KVT_CLASS(TGroupProbeGrid, TDBGridEh)
public:
    using TDBGridEh::TDBGridEh;
    // Drops the title of data column DataCol into the panel at X.
    void DropTitle(int DataCol, int X) {
        FPressedDataCol = DataCol;
        FMoveIndex = DataCol + IndicatorOffset();
        FGroupDataMovingIndex = -1;
        EndGroupPanelTitleMoving(TShiftState(), X, true, DataGrouping()->Top() + 5);
    }
    // Drops the box of active level Level into the panel at X.
    void DropLevel(int Level, int X) {
        FGroupDataMovingIndex = Level;
        FPressedGroupLevelSerial = DataGrouping()->ActiveGroupLevels(Level)->Serial();
        EndGroupPanelTitleMoving(TShiftState(), X, true, DataGrouping()->Top() + 5);
    }
    size_t DrawnGroups() const { return FDrawnGroupList.size(); }
    bool ShownPressed() const { return FPressed; }
    int FooterIndents = 0;
    void DrawGroupFooterIndent(int DataCol, int DataRow, bool The3DRect, const TRect& ARect,
                               TGridDrawState AState, int Level) override {
        ++FooterIndents;
        TDBGridEh::DrawGroupFooterIndent(DataCol, DataRow, The3DRect, ARect, AState, Level);
    }
    int HeightsAsked = 0;
    int GetDataRowHeight(int DataRow) override {
        ++HeightsAsked;
        return TDBGridEh::GetDataRowHeight(DataRow);
    }
    bool RowPanelColumnMoving() const { return FRowPanelMoving; }
    int MovedRowPanelColumn() const { return FToMoveColumnIndex; }
    void Cancel() { CancelMode(); }
    int ExtraFirstColumnWidth() const { return FExtraFirstColumnWidth; }
    void Key(Word key, TShiftState shift = TShiftState()) { KeyDown(key, shift); }
    void Click(int X, int Y) {
        MouseDown(mbLeft, TShiftState{ssLeft}, X, Y);
        MouseUp(mbLeft, TShiftState(), X, Y);
    }
    void Press(int X, int Y) { MouseDown(mbLeft, TShiftState{ssLeft}, X, Y); }
    void Move(int X, int Y, TShiftState Shift = TShiftState()) { MouseMove(Shift, X, Y); }
    void Release(int X, int Y) { MouseUp(mbLeft, TShiftState(), X, Y); }
    void Popup(TPoint P) {
        bool handled = false;
        DoContextPopup(P, handled);
    }
    void SetInternalUpdating(bool Value) { FInternalUpdatingDatasetPos = Value; }
    void LockAutoShow(bool Value) { FLockAutoShowCurCell = Value; }
    void ForceGridState(TGridState Value) { FGridState = Value; }
    void Drag(TPoint From, TPoint To) {
        MouseDown(mbLeft, TShiftState{ssLeft}, From.X, From.Y);
        MouseMove(TShiftState{ssLeft}, (From.X + To.X) / 2, To.Y);
        MouseMove(TShiftState{ssLeft}, To.X, To.Y);
        MouseUp(mbLeft, TShiftState(), To.X, To.Y);
    }
};

namespace {

// One named change in a table of steps.
struct NamedStep {
    const char* what;
    std::function<void()> run;
};

String DescribeValue(const Variant& v) {
    if (v.IsArray()) {
        String s = QStringLiteral("[");
        for (int i = v.ArrayLowBound(1); i <= v.ArrayHighBound(1); ++i)
            s += DescribeValue(v[i]) + QStringLiteral(" ");
        return s + QStringLiteral("]");
    }
    String s = QString::number(int(v.VType())) + QStringLiteral(":");
    if (v.VType() == varDouble || v.VType() == varDate)
        return s + QString::number(std::bit_cast<qulonglong>(v.AsDouble()), 16);
    return s + VarToStr(v);
}

// Every node in tree order with its type, keys, texts, rows and footer values; a group's row
// (the record it was first made for) only when GroupRows.
String TreeSnapshot(TGridGroupDataTreeEh* tree, bool GroupRows = true) {
    QStringList out;
    for (TBaseTreeNodeEh* b = tree->GetFirst(); b; b = tree->GetNext(b)) {
        auto* n = static_cast<TGroupDataTreeNodeEh*>(b);
        String line = QString::number(n->Level()) + QStringLiteral(" ") +
                      QString::number(int(n->NodeType())) + QStringLiteral(" ") +
                      DescribeValue(n->KeyValue()) + QStringLiteral(" '") + n->DisplayValue() +
                      QStringLiteral("'");
        if (GroupRows || n->NodeType() == dntDataSetRecordEh)
            line += QStringLiteral(" ") + QString::number(n->DataSetRecordViewNo());
        if (n->NodeType() == dntDataSetRecordEh) line += QStringLiteral(" ") + DescribeValue(n->FullKey());
        for (int k = 0; k < n->FooterValueCount(); ++k)
            line += QStringLiteral(" ") + DescribeValue(n->GetFooterValues(k));
        out << line;
    }
    return out.join(u'\n');
}

struct GroupedGrid : DBGridFormFixture<TGroupProbeGrid> {
    GroupedGrid() : DBGridFormFixture(420, 400) {}

    void SetUp() override {
        DBGridFormFixture::SetUp();
        SetFormatSettings(TFormatSettings::Invariant());
        Table = MakeTable({"Region:s", "City:s", "Kind:i", "Amount:f"}, Form).release();
        for (const char* f : {"Region", "City", "Kind", "Amount"})
            Grid->Columns()->Add()->SetFieldName(QString::fromLatin1(f));
        Table->DisableControls();
        Row(u"West"_qs, u"Oslo"_qs, 1, 10.0);
        Row(u"East"_qs, u"Kiev"_qs, 2, 5.0);
        Row(u"West"_qs, u"Bergen"_qs, 1, Null());
        Row(u"East"_qs, u"Kiev"_qs, 1, 7.5);
        Row(u"West"_qs, u"Oslo"_qs, 2, 2.5);
        Row(u"East"_qs, u"Minsk"_qs, 2, 1.0);
        Table->EnableControls();
        Table->First();
        Source->SetDataSet(Table);
        Grid->SetDataSource(Source);
        Pump();
    }
    void Row(const Variant& region, const Variant& city, const Variant& kind, const Variant& amount) {
        AppendRow(Table, {region, city, kind, amount});
    }
    TDBGridEhDataGroupsEh* G() { return Grid->DataGrouping(); }
    TGridGroupDataTreeEh* Tree() { return G()->GroupDataTree(); }
    TColumnEh* Col(int i) { return Grid->Columns()->Columns(i); }
    void GroupBy(std::initializer_list<int> cols) {
        for (int c : cols)
            G()->GroupLevels()->Add()->SetColumn(Col(c));
        G()->SetDefaultStateExpanded(true);
        G()->SetActive(true);
        Pump();
    }
    // A visible footer summing Amount in every group and in the grand total.
    TGridDataGroupFooterEh* SumFooter() {
        TGridDataGroupFooterEh* f = G()->Footers()->Add();
        f->ColumnItems()->Item(3)->SetValueType(gfvSumEh);
        f->ColumnItems()->Item(2)->SetValueType(gfvCountEh);
        f->SetVisible(true);
        Pump();
        return f;
    }
    // The grid's data rows: group rows by key, records r<view row>, footer rows f.
    String Rows() {
        QStringList parts;
        const int top = Grid->TopDataOffset();
        for (int r = top; r < Grid->RowCount(); ++r) {
            TGroupDataTreeNodeEh* n = Tree()->GetFlatVisibleItem(r - top);
            if (n->NodeType() == dntDataSetRecordEh)
                parts << QStringLiteral("r%1").arg(n->DataSetRecordViewNo());
            else if (n->NodeType() == dntDataGroupFooterEh)
                parts << QStringLiteral("f");
            else
                parts << n->DisplayValue();
        }
        return parts.join(u' ');
    }
    TGroupDataTreeNodeEh* Cur() { return Grid->CurGroupDataNode(); }
    void SelectRow(int flatIndex) { Grid->SelectGroupNode(Tree()->GetFlatVisibleItem(flatIndex), true); }
    void ExpectConsistent() {
        EXPECT_TRUE(Grid->CheckDataConsistency());
        String problem;
        EXPECT_TRUE(Tree()->CheckConsistency(&problem)) << problem.toStdString();
    }
    // The first record of the city gets the field's new value, posted.
    void EditByCity(const char* city, const char* field, const Variant& value) {
        ASSERT_TRUE(Table->Locate(u"City"_qs, QString::fromLatin1(city), TLocateOptions()));
        Table->Edit();
        Table->FieldByName(QString::fromLatin1(field))->SetValue(value);
        Table->Post();
    }
    QImage Grab(const QString& name) {
        Grid->Repaint();
        Pump();
        QImage img = Grid->Widget()->grab().toImage();
        EXPECT_TRUE(img.save(ScreenshotPath(name)));
        return img;
    }
};

TEST_F(GroupedGrid, RowsOfOneTwoAndThreeLevels) {
    struct Case {
        std::initializer_list<int> Levels;
        const char* Rows;
        int Extra;
    };
    const Case cases[] = {
        {{0}, "East r1 r3 r5 West r0 r2 r4", 18},
        {{0, 1}, "East Kiev r1 r3 Minsk r5 West Bergen r2 Oslo r0 r4", 36},
        {{0, 1, 2}, "East Kiev 1 r3 2 r1 Minsk 2 r5 West Bergen 1 r2 Oslo 1 r0 2 r4", 54},
    };
    for (const Case& c : cases) {
        G()->SetActive(false);
        G()->GroupLevels()->Clear();
        GroupBy(c.Levels);
        EXPECT_EQ(Rows(), QString::fromLatin1(c.Rows));
        ExpectConsistent();
        // Record rows are indented by the levels in front of the first column.
        EXPECT_EQ(Grid->ColWidths(1), Col(0)->Width() + c.Extra);
        Grab(QStringLiteral("dbgrid_grouped_%1_levels").arg(int(c.Levels.size())));
        // Each group row is painted once per paint, as one band.
        int groups = 0;
        for (int i = 0; i < Tree()->FlatVisibleCount(); ++i)
            groups += Tree()->GetFlatVisibleItem(i)->NodeType() == dntDataGroupEh;
        EXPECT_EQ(Grid->DrawnGroups(), size_t(groups));
    }
    // Grouping off: plain view rows again.
    G()->SetActive(false);
    Pump();
    EXPECT_EQ(Grid->RowCount(), Grid->TopDataOffset() + 6);
    EXPECT_EQ(Grid->ColWidths(1), Col(0)->Width());
    EXPECT_TRUE(Grid->CheckDataConsistency());
}

// A grid that lets go of its table keeps no record rows of it in its group tree, and no current
// row among them; the groups come back with the table.
TEST_F(GroupedGrid, DetachedTableLeavesNoRecordNodes) {
    GroupBy({0, 1});
    SelectRow(2);
    ASSERT_EQ(Cur()->NodeType(), dntDataSetRecordEh);
    Grid->SetDataSource(nullptr);
    Pump();
    EXPECT_EQ(Tree()->Root()->Count(), 0) << "groups emptied of their records go too";
    EXPECT_EQ(Cur(), nullptr);
    String problem;
    EXPECT_TRUE(Tree()->CheckConsistency(&problem)) << problem.toStdString();
    Grid->SetDataSource(Source);
    Pump();
    EXPECT_EQ(Rows(), u"East Kiev r1 r3 Minsk r5 West Bergen r2 Oslo r0 r4"_qs);
    ExpectConsistent();
}

TEST_F(GroupedGrid, CollapsingKeepsTheCurrentRowOnTheGroup) {
    GroupBy({0, 1});
    // The cursor's record is the current row: r0 is West/Oslo.
    EXPECT_EQ(Cur()->NodeType(), dntDataSetRecordEh);
    EXPECT_EQ(Cur()->DataSetRecordViewNo(), 0);
    ExpectConsistent();

    TGroupDataTreeNodeEh* oslo = Cur()->Parent();
    oslo->SetExpanded(false);
    Pump();
    EXPECT_EQ(Cur(), oslo);
    EXPECT_EQ(Rows(), u"East Kiev r1 r3 Minsk r5 West Bergen r2 Oslo"_qs);
    ExpectConsistent();

    // Keys on the group row: Right opens it, Left closes it, Ctrl+numpad * toggles its level.
    Grid->Key(VK_RIGHT);
    EXPECT_TRUE(oslo->Expanded());
    Grid->Key(VK_LEFT);
    EXPECT_FALSE(oslo->Expanded());
    Grid->Key(VK_MULTIPLY, TShiftState{ssCtrl});
    EXPECT_EQ(Rows(), u"East Kiev r1 r3 Minsk r5 West Bergen r2 Oslo r0 r4"_qs);
    Grid->Key(VK_MULTIPLY, TShiftState{ssCtrl});
    EXPECT_EQ(Rows(), u"East Kiev Minsk West Bergen Oslo"_qs);
    ExpectConsistent();

    // A whole-view change re-derives the current row from the cursor: still the closed group.
    Table->Refresh();
    Pump();
    EXPECT_EQ(Cur()->NodeType(), dntDataGroupEh);
    EXPECT_EQ(Cur()->DisplayValue(), u"Oslo"_qs);
    ExpectConsistent();
}

TEST_F(GroupedGrid, MovingWalksTheFlatListAndCarriesTheCursor) {
    GroupBy({0});
    // Rows: East r1 r3 r5 West r0 r2 r4.
    SelectRow(2);
    EXPECT_EQ(Table->RecNo(), 4); // view row 3
    EXPECT_EQ(Grid->MoveBy(-5), -2);
    EXPECT_TRUE(Grid->CurGroupDataListBof());
    EXPECT_EQ(Grid->Row(), Grid->TopDataOffset());
    EXPECT_EQ(Table->RecNo(), 2); // a group row holds its first record
    EXPECT_EQ(Grid->MoveBy(100), 7);
    EXPECT_TRUE(Grid->CurGroupDataListEof());
    EXPECT_EQ(Table->RecNo(), 5);
    ExpectConsistent();

    // The data set moved by code: the current row follows.
    Table->First();
    Pump();
    EXPECT_EQ(Cur()->DataSetRecordViewNo(), 0);
    EXPECT_EQ(Grid->Row(), Grid->TopDataOffset() + 5);
    ExpectConsistent();

    // An empty table: a move selects nothing and ends on both ends.
    Table->EmptyTable();
    Pump();
    for (int d : {-1, 0, 1}) {
        EXPECT_EQ(Grid->GroupDataMoveBy(d, false), 0);
        EXPECT_TRUE(Grid->CurGroupDataListBof());
        EXPECT_TRUE(Grid->CurGroupDataListEof());
    }
    EXPECT_EQ(Grid->RowCount(), Grid->TopDataOffset() + 1);
    Grid->Repaint();
}

// Keys on a group footer row walk the shown columns (hidden ones are stepped over), and Tab on
// a footer or group row clears a selection that a move clears.
TEST_F(GroupedGrid, FooterRowKeysWalkTheShownColumns) {
    GroupBy({0});
    SumFooter();
    Col(2)->SetVisible(false); // Kind
    TDBGridEhOptions eh = Grid->OptionsEh();
    eh.Include(dghClearSelection);
    Grid->SetOptionsEh(eh);
    Pump();
    ASSERT_EQ(Rows(), u"East r1 r3 r5 f West r0 r2 r4 f"_qs);
    SelectRow(4);
    ASSERT_EQ(Cur()->NodeType(), dntDataGroupFooterEh);
    struct Step {
        Word key;
        int selected;
    } steps[] = {{VK_END, 3},   {VK_LEFT, 1},  {VK_LEFT, 0},  {VK_LEFT, 0},
                 {VK_RIGHT, 1}, {VK_RIGHT, 3}, {VK_RIGHT, 3}, {VK_HOME, 0}};
    for (const Step& st : steps) {
        Grid->Key(st.key);
        EXPECT_EQ(Grid->SelectedIndex(), st.selected) << "key " << st.key;
        EXPECT_EQ(Cur()->NodeType(), dntDataGroupFooterEh);
    }
    for (int row : {4, 0}) {
        SelectRow(row);
        Grid->Selection()->SelectAll();
        ASSERT_NE(Grid->Selection()->SelectionType(), gstNon);
        Grid->Key(VK_TAB);
        EXPECT_EQ(Grid->Selection()->SelectionType(), gstNon) << "row " << row;
    }
    ExpectConsistent();
}

// The colours of a group row: the selection colours while the grid has the focus, the inactive
// colour for the current row and the button face for other selected rows once it has lost it,
// and nothing at all under an update lock or without a selection to show.
TEST_F(GroupedGrid, SelectedGroupRowColoursFollowTheFocus) {
    GroupBy({0});
    SelectRow(4); // the West group row is current
    ASSERT_EQ(Cur()->DisplayValue(), u"West"_qs);
    Grid->SetFocus();
    Pump();
    ASSERT_TRUE(Grid->IsFocusInside());
    TDBGridEhStyle& style = Grid->PaintStyle();
    TFont font;
    TColor color = clWindow;
    EXPECT_TRUE(Grid->HighlightGroupDataCellColor(0, 4, String(), TGridDrawState(), color, &font));
    EXPECT_EQ(color, style.GetSelectionColor());
    EXPECT_EQ(font.Color(), style.GetSelectionFontColor());
    Grab(u"dbgrid_grouped_selected_group_row"_qs);

    auto* other = new TEdit(Form);
    other->SetParent(Form);
    other->SetBounds(0, 380, 50, 16);
    other->SetFocus();
    Pump();
    ASSERT_FALSE(Grid->IsFocusInside());
    struct Case {
        const char* name;
        int dataRow;
        bool selected, alwaysShow, locked;
        bool result;
        TColor color;
    } cases[] = {
        {"current row", 4, false, false, false, true, style.GetSelectionInactiveColor()},
        {"selected row, always shown", 0, true, true, false, true, clBtnFace},
        {"selected row, hidden without focus", 0, true, false, false, false, clWindow},
        {"row not selected", 0, false, true, false, false, clWindow},
        {"current row under an update lock", 4, false, true, true, false, clWindow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDBGridOptions o = Grid->Options();
        if (c.alwaysShow)
            o.Include(dgAlwaysShowSelection);
        else
            o.Exclude(dgAlwaysShowSelection);
        Grid->SetOptions(o);
        if (c.locked) Grid->LockUpdate();
        color = clWindow;
        const bool r = Grid->HighlightGroupDataCellColor(
            0, c.dataRow, String(), c.selected ? TGridDrawState{gdSelected} : TGridDrawState(), color, &font);
        if (c.locked) Grid->UnlockUpdate();
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(color, c.color);
    }
    Grab(u"dbgrid_grouped_selected_group_row_unfocused"_qs);
}

// Without horizontal data lines the last record's row still closes the data area under its
// level indent: in the boundary colour when the grid draws its boundaries and one is set.
TEST_F(GroupedGrid, LastRecordRowClosesTheDataAreaUnderItsIndent) {
    GroupBy({0});
    ASSERT_EQ(Rows(), u"East r1 r3 r5 West r0 r2 r4"_qs);
    TDBGridLineParamsEh* lines = Grid->GridLineParams();
    lines->SetDataHorzLines(false);
    const TColor vert = lines->GetDataVertColor(), horz = lines->GetDataHorzColor();
    struct Case {
        bool boundaries;
        TColor boundary;
        TColor expected;
    } cases[] = {{false, clDefault, DarkerColor(vert, horz)}, {true, clRed, clRed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.boundaries);
        lines->SetGridBoundaries(c.boundaries);
        lines->SetDataBoundaryColor(c.boundary);
        Pump();
        ASSERT_GT(Grid->ExtraFirstColumnWidth(), 0);
        const QImage img = Grab(u"dbgrid_grouped_last_row_line"_qs);
        const TRect cell = Grid->CellRect(Grid->IndicatorOffset(), Grid->TopDataOffset() + 7);
        const int x = cell.Left + Grid->ExtraFirstColumnWidth() + 3;
        // The lowest line of the row; the window's frame shifts the picture a little.
        QRgb px = 0;
        for (int y = cell.Top + 2; y <= cell.Bottom + 3; ++y)
            if ((img.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) px = img.pixel(x, y);
        EXPECT_EQ(px & 0xFFFFFF, ColorToQColor(c.expected).rgb() & 0xFFFFFF);
    }
}

TEST_F(GroupedGrid, EscOnAGroupRowClearsTheSelection) {
    GroupBy({0});
    SelectRow(0); // the East group row
    Grid->Selection()->SelectAll();
    ASSERT_NE(Grid->Selection()->SelectionType(), gstNon);
    Grid->Key(VK_ESCAPE);
    EXPECT_EQ(Grid->Selection()->SelectionType(), gstNon);
}

TEST_F(GroupedGrid, RecordsAddedInsideGroupsJoinThem) {
    GroupBy({0, 1});
    TGridDataGroupFooterEh* footer = SumFooter();
    (void)footer;
    // Insert on a record row of East/Minsk.
    Grid->SelectGroupNode(Tree()->GetNodeByRecordViewNo(5), true);
    Grid->DataInsert();
    Table->FieldByName(u"Amount"_qs)->SetAsFloat(4);
    Table->Post();
    Pump();
    EXPECT_EQ(Table->FieldByName(u"Region"_qs)->AsString(), u"East"_qs);
    EXPECT_EQ(Table->FieldByName(u"City"_qs)->AsString(), u"Minsk"_qs);
    ExpectConsistent();

    // Insert on a footer row of West/Bergen starts a record in that group.
    TGroupDataTreeNodeEh* bergen = nullptr;
    for (int i = 0; i < Tree()->FlatVisibleCount(); ++i)
        if (Tree()->GetFlatVisibleItem(i)->DisplayValue() == u"Bergen"_qs)
            bergen = Tree()->GetFlatVisibleItem(i);
    ASSERT_NE(bergen, nullptr);
    Grid->SelectGroupNode(bergen->GetFooterItem(0), true);
    Grid->Key(VK_INSERT);
    ASSERT_EQ(Table->State(), dsInsert);
    Table->FieldByName(u"Amount"_qs)->SetAsFloat(1.5);
    Table->Post();
    Pump();
    EXPECT_EQ(Table->FieldByName(u"City"_qs)->AsString(), u"Bergen"_qs);
    EXPECT_EQ(bergen->Count(), 2);
    ExpectConsistent();

    // Insert on a group row of the upper level does nothing.
    Grid->SelectGroupNode(bergen->Parent(), true);
    Grid->Key(VK_INSERT);
    EXPECT_EQ(Table->State(), dsBrowse);

    // A cancelled insert leaves no key behind for the next append.
    Grid->SelectGroupNode(Tree()->GetNodeByRecordViewNo(0), true);
    Grid->DataInsert();
    Table->Cancel();
    Grid->DataAppend();
    Table->FieldByName(u"Region"_qs)->SetAsString(u"North"_qs);
    Table->Post();
    Pump();
    EXPECT_TRUE(Table->FieldByName(u"City"_qs)->IsNull());
    ExpectConsistent();

    // Footers: the grand total over every record, the group's own sum.
    EXPECT_EQ(Grid->FullFooterRowCount(), 1);
    TGroupDataTreeNodeEh* root = Tree()->Root();
    TGridDataGroupFooterColumnItemEh* sum = root->GetFooterItem(0)->DataGroupFooter()->ColumnItems()->Item(3);
    EXPECT_EQ(sum->ConvertToDisplayText(sum->AggrValue(root->GetFooterItem(0))), u"31.5"_qs);
    EXPECT_EQ(sum->ConvertToDisplayText(sum->AggrValue(bergen->GetFooterItem(0))), u"1.5"_qs);
    Grab(u"dbgrid_grouped_inserted"_qs);
}

// Every footer node's values, depth first.
std::vector<std::vector<Variant>> FooterValues(TGroupDataTreeNodeEh* node) {
    std::vector<std::vector<Variant>> all;
    for (int i = 0; i < node->FullItemCount(); ++i) {
        auto* c = static_cast<TGroupDataTreeNodeEh*>(node->GetItem(i));
        if (c->NodeType() == dntDataGroupFooterEh)
            all.emplace_back(c->FooterValues().begin(), c->FooterValues().end());
        for (auto& v : FooterValues(c))
            all.push_back(std::move(v));
    }
    return all;
}

bool SameValues(const std::vector<std::vector<Variant>>& a, const std::vector<std::vector<Variant>>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].size() != b[i].size()) return false;
        for (size_t k = 0; k < a[i].size(); ++k)
            if (a[i][k].VType() != b[i][k].VType() || VarToStr(a[i][k]) != VarToStr(b[i][k])) return false;
    }
    return true;
}

TEST_F(GroupedGrid, SingleRowChangesLeaveTheFootersAsAFullPassWould) {
    GroupBy({0, 1});
    SumFooter();
    TGridDataGroupFooterEh* more = G()->Footers()->Add();
    more->ColumnItems()->Item(3)->SetValueType(gfvAvgEh);
    more->ColumnItems()->Item(1)->SetValueType(gfvMaxEh);
    more->ColumnItems()->Item(2)->SetValueType(gfvMinEh);
    more->ColumnItems()->Item(0)->SetValueType(gfvStaticTextEh);
    more->SetVisible(true);
    Pump();
    const NamedStep steps[] = {
        {"amount in place", [&] { EditByCity("Minsk", "Amount", 3.25); }},
        {"amount to Null", [&] { EditByCity("Oslo", "Amount", Null()); }},
        {"kind changes the minimum", [&] { EditByCity("Kiev", "Kind", -4); }},
        {"into an existing group", [&] { EditByCity("Minsk", "City", u"Kiev"_qs); }},
        {"into a new region, emptying a group", [&] { EditByCity("Bergen", "Region", u"North"_qs); }},
        {"appended into a group", [&] { Row(u"East"_qs, u"Kiev"_qs, 7, 0.5); }},
        {"appended as a new group", [&] { Row(u"South"_qs, u"Rome"_qs, 8, 9.0); }},
        {"the last record of a group deleted",
         [&] {
             ASSERT_TRUE(Table->Locate(u"City"_qs, u"Rome"_qs, TLocateOptions()));
             Table->Delete();
         }},
        {"a record in a shared group deleted",
         [&] {
             ASSERT_TRUE(Table->Locate(u"City"_qs, u"Kiev"_qs, TLocateOptions()));
             Table->Delete();
         }},
    };
    for (const NamedStep& step : steps) {
        SCOPED_TRACE(step.what);
        step.run();
        Pump();
        const auto incremental = FooterValues(Tree()->Root());
        Tree()->RecalculateFootersValues();
        EXPECT_TRUE(SameValues(incremental, FooterValues(Tree()->Root())));
        ExpectConsistent();
    }
    // Left: Oslo's 2.5 (its 10 became Null) and Kiev's 7.5, 3.25 (from Minsk) and 0.5.
    TGridDataGroupFooterColumnItemEh* sum = G()->Footers()->Footer(0)->ColumnItems()->Item(3);
    TGroupDataTreeNodeEh* root = Tree()->Root();
    EXPECT_EQ(sum->ConvertToDisplayText(sum->AggrValue(root->GetFooterItem(0))), u"13.75"_qs);
}

// Sums near the ends of their types' ranges, appended into a grid grouped on two levels. Each
// post stores its record once and leaves the table browsing; a sum whose true value leaves the
// range of its type is that sum as a double, one beyond the double range has no value; the
// incremental values are those of a full pass, and painting raises nothing.
TEST_F(GroupedGrid, SumsNearTheEndsOfTheirRangesNeverFailAPost) {
    Grid->Columns()->Clear();
    Table = Create<TMemTableEh>(Form);
    Table->FieldDefs()->Add(QStringLiteral("Region"), ftString, 20);
    Table->FieldDefs()->Add(QStringLiteral("City"), ftString, 20);
    Table->FieldDefs()->Add(QStringLiteral("Amount"), ftFloat);
    Table->FieldDefs()->Add(QStringLiteral("Big"), ftLargeint);
    Table->CreateDataSet();
    for (const char* f : {"Region", "City", "Amount", "Big"})
        Grid->Columns()->Add()->SetFieldName(QString::fromLatin1(f));
    Source->SetDataSet(Table);
    const auto append = [&](const char* region, const char* city, const Variant& amount, const Variant& big) {
        Table->Append();
        Table->FieldByName(u"Region"_qs)->SetAsString(QString::fromLatin1(region));
        Table->FieldByName(u"City"_qs)->SetAsString(QString::fromLatin1(city));
        Table->FieldByName(u"Amount"_qs)->SetValue(amount);
        Table->FieldByName(u"Big"_qs)->SetValue(big);
        Table->Post();
    };
    append("West", "Oslo", 10.0, Variant(Int64(1)));
    append("West", "Oslo", 2.5, Variant(Int64(2)));
    append("East", "Kiev", 5.0, Variant(Int64(3)));
    GroupBy({0, 1});
    TGridDataGroupFooterEh* sums = G()->Footers()->Add();
    sums->ColumnItems()->Item(2)->SetValueType(gfvSumEh);
    sums->ColumnItems()->Item(3)->SetValueType(gfvSumEh);
    sums->SetVisible(true);
    TGridDataGroupFooterEh* avgs = G()->Footers()->Add();
    avgs->ColumnItems()->Item(2)->SetValueType(gfvAvgEh);
    avgs->ColumnItems()->Item(3)->SetValueType(gfvAvgEh);
    avgs->SetVisible(true);
    Pump();
    // A footer value of the city's group: footer f, column c.
    const auto value = [&](const char* city, int f, int c) {
        for (TBaseTreeNodeEh* n = Tree()->GetFirst(); n; n = Tree()->GetNext(n)) {
            auto* g = static_cast<TGroupDataTreeNodeEh*>(n);
            if (g->NodeType() == dntDataGroupEh && g->DisplayValue() == QString::fromLatin1(city))
                return g->GetFooterItem(f)->GetFooterValues(c);
        }
        return Variant(QStringLiteral("no such group"));
    };
    const double big62 = std::ldexp(1.0, 62);
    struct Step {
        const char* What;
        const char *Region, *City;
        Variant Amount, Big;
        const char* Checked;
        int Footer, Column;
        Variant Expected; // Null: no value
    };
    const Step steps[] = {
        {"9e307 into a group of two", "West", "Oslo", 9e307, Variant(Int64(4)), "Oslo", 0, 2, Variant(9e307)},
        {"1e308 as a new group", "South", "Rome", 1e308, Null(), "Rome", 1, 2, Variant(1e308)},
        {"2^62 into a 64-bit sum", "East", "Kiev", Null(), Variant(Int64(1) << 62), "Kiev", 0, 3,
         Variant((Int64(1) << 62) + 3)},
        {"2^62 again: the sum leaves Int64", "East", "Kiev", Null(), Variant(Int64(1) << 62), "Kiev", 0, 3,
         Variant(2 * big62 + 3)},
        {"1e308 again: the sum leaves the doubles", "South", "Rome", 1e308, Null(), "Rome", 0, 2, Null()},
        {"and so does its average", "South", "Rome", 1e308, Null(), "Rome", 1, 2, Null()},
    };
    int errors = 0;
    Application->OnException = TExceptionEvent::Callable([&](TObject*, Exception*) { ++errors; });
    const auto noHandler = qScopeGuard([] { Application->OnException = TExceptionEvent(); });
    for (const Step& step : steps) {
        SCOPED_TRACE(step.What);
        const int records = Table->RecordCount();
        EXPECT_EQ(ErrorOf([&] { append(step.Region, step.City, step.Amount, step.Big); }), u"<no error>"_qs);
        EXPECT_EQ(Table->State(), dsBrowse);
        EXPECT_EQ(Table->RecordCount(), records + 1);
        Pump();
        ExpectConsistent();
        const Variant v = value(step.Checked, step.Footer, step.Column);
        EXPECT_EQ(v.VType(), step.Expected.VType());
        if (!step.Expected.IsNull()) {
            EXPECT_EQ(VarToStr(v), VarToStr(step.Expected));
        }
        const auto incremental = FooterValues(Tree()->Root());
        Tree()->RecalculateFootersValues();
        EXPECT_TRUE(SameValues(incremental, FooterValues(Tree()->Root())));
        Grid->Repaint();
        Pump();
        EXPECT_EQ(errors, 0);
    }
    // The grand total of Amount went past the doubles with Rome's first 1e308.
    EXPECT_TRUE(Tree()->Root()->GetFooterItem(0)->GetFooterValues(2).IsNull());
}

// An application's aggregate handler that fails while a post updates the footers: the record is
// stored once and the table browses, the error reaches the caller, and the footers it was
// working on show no value (no half-made average to paint) until the next change counts them.
TEST_F(GroupedGrid, AFooterHandlerThatRaisesLeavesNoHalfMadeValue) {
    GroupBy({0, 1});
    SumFooter();
    TGridDataGroupFooterEh* avg = G()->Footers()->Add();
    avg->ColumnItems()->Item(3)->SetValueType(gfvAvgEh);
    avg->SetVisible(true);
    Pump();
    bool fail = false;
    Grid->OnDataGroupFooterAggregateValue = decltype(Grid->OnDataGroupFooterAggregateValue)::Callable(
        [&](TCustomDBGridEh*, TColumnEh*, TGridDataGroupFooterEh*, TGridDataGroupFooterColumnItemEh*,
            Variant&, TGroupDataTreeNodeEh* Node, bool&) {
            if (fail && Node->NodeType() == dntDataSetRecordEh && Node->DataSetRecordViewNo() == 6)
                throw Exception(QStringLiteral("handler failed"));
        });
    const auto noHandler = qScopeGuard([&] { Grid->OnDataGroupFooterAggregateValue = nullptr; });
    int errors = 0;
    Application->OnException = TExceptionEvent::Callable([&](TObject*, Exception*) { ++errors; });
    const auto noAppHandler = qScopeGuard([] { Application->OnException = TExceptionEvent(); });
    Table->Append();
    Table->FieldByName(u"Region"_qs)->SetAsString(u"East"_qs);
    Table->FieldByName(u"City"_qs)->SetAsString(u"Kiev"_qs);
    Table->FieldByName(u"Amount"_qs)->SetAsFloat(2.0);
    fail = true; // fails on the posted record (view row 6)
    EXPECT_EQ(ErrorOf([&] { Table->Post(); }), u"handler failed"_qs);
    EXPECT_EQ(Table->State(), dsBrowse);
    EXPECT_EQ(Table->RecordCount(), 7);
    Pump();
    ExpectConsistent();
    TGroupDataTreeNodeEh* root = Tree()->Root();
    for (int f = 0; f < 2; ++f)
        for (int k = 0; k <= root->GetFooterItem(f)->FooterValueCount(); ++k)
            EXPECT_FALSE(root->GetFooterItem(f)->GetFooterValues(k).IsArray());
    Grid->Repaint();
    Pump();
    EXPECT_EQ(errors, 0);
    // The next change counts the footers again.
    fail = false;
    EditByCity("Minsk", "Amount", 4.0);
    Pump();
    TGridDataGroupFooterColumnItemEh* sum = G()->Footers()->Footer(0)->ColumnItems()->Item(3);
    EXPECT_EQ(sum->ConvertToDisplayText(sum->AggrValue(root->GetFooterItem(0))), u"31"_qs);
}

TEST_F(GroupedGrid, AnAggregateHandlerStillSeesEveryRecordAfterAnEdit) {
    GroupBy({0});
    SumFooter();
    int calls = 0;
    Grid->OnDataGroupFooterAggregateValue = decltype(Grid->OnDataGroupFooterAggregateValue)::Callable(
        [&](TCustomDBGridEh*, TColumnEh*, TGridDataGroupFooterEh*, TGridDataGroupFooterColumnItemEh*,
            Variant&, TGroupDataTreeNodeEh*, bool&) { ++calls; });
    Table->First();
    Table->Edit();
    Table->FieldByName(u"Amount"_qs)->SetAsFloat(11);
    Table->Post();
    // Six records, each fed to its region's footer and the grand total, two items each.
    EXPECT_EQ(calls, 6 * 2 * 2);
    Grid->OnDataGroupFooterAggregateValue = nullptr;
}

TEST_F(GroupedGrid, EditingAndDeletingMoveRowsBetweenGroups) {
    GroupBy({0});
    SumFooter();
    // Rows: East r1 r3 r5 f West r0 r2 r4 f.
    EXPECT_EQ(Rows(), u"East r1 r3 r5 f West r0 r2 r4 f"_qs);
    Table->First(); // r0, West
    Table->Edit();
    Table->FieldByName(u"Region"_qs)->SetAsString(u"East"_qs);
    Table->Post();
    Pump();
    EXPECT_EQ(Rows(), u"East r0 r1 r3 r5 f West r2 r4 f"_qs);
    EXPECT_EQ(Cur()->DataSetRecordViewNo(), 0);
    ExpectConsistent();

    // Deleting every record of a group removes it; the current row stays on a live node.
    Table->Locate(u"Region"_qs, u"West"_qs, TLocateOptions());
    Table->Delete();
    Table->Locate(u"Region"_qs, u"West"_qs, TLocateOptions());
    Table->Delete();
    Pump();
    EXPECT_EQ(Rows(), u"East r0 r1 r2 r3 f"_qs);
    ExpectConsistent();
    Grid->Repaint();
    Pump();
}

TEST_F(GroupedGrid, SortedTableKeepsRecordsInTheirGroups) {
    GroupBy({0});
    SumFooter();
    // Rows and footers as a fresh build from the table shows them.
    auto expectAsRebuilt = [&] {
        Pump();
        ExpectConsistent();
        const String rows = Rows();
        const auto footers = FooterValues(Tree()->Root());
        G()->SetActive(false);
        G()->SetActive(true);
        Pump();
        EXPECT_EQ(rows.toStdString(), Rows().toStdString());
        const auto fresh = FooterValues(Tree()->Root());
        EXPECT_TRUE(SameValues(footers, fresh)) << [&] {
            std::string out;
            for (const auto* list : {&footers, &fresh}) {
                for (const auto& f : *list)
                    for (const Variant& v : f)
                        out += VarToStr(v).toStdString() + ",";
                out += " | ";
            }
            return out;
        }();
    };
    const NamedStep steps[] = {
        {"sorted by the grouped column", [&] { Table->SetSortOrder(u"Region"_qs); }},
        {"a grouped value moves the record", [&] { EditByCity("Oslo", "Region", u"Able"_qs); }},
        {"and back past the others", [&] { EditByCity("Oslo", "Region", u"Zulu"_qs); }},
        {"appended", [&] { Row(u"East"_qs, u"Rome"_qs, 3, 4.0); }},
        {"appended through the grid",
         [&] {
             Grid->DataAppend();
             Table->FieldByName(u"Region"_qs)->SetAsString(u"West"_qs);
             Table->FieldByName(u"Amount"_qs)->SetAsFloat(6);
             Table->Post();
         }},
        {"sorted by another column", [&] { Table->SetSortOrder(u"Amount"_qs); }},
        {"a sorted value moves the record within its group", [&] { EditByCity("Minsk", "Amount", 100.0); }},
        {"both at once", [&] { EditByCity("Kiev", "Region", u"West"_qs); }},
        {"a deleted record",
         [&] {
             ASSERT_TRUE(Table->Locate(u"City"_qs, u"Bergen"_qs, TLocateOptions()));
             Table->Delete();
         }},
    };
    for (const NamedStep& step : steps) {
        SCOPED_TRACE(step.what);
        step.run();
        expectAsRebuilt();
    }
    // Left: Able gone; Zulu (Oslo 10), East (Kiev 5, Minsk 100, Rome 4), West (Kiev 7.5, Oslo 2.5, 6).
    TGridDataGroupFooterColumnItemEh* sum = G()->Footers()->Footer(0)->ColumnItems()->Item(3);
    EXPECT_EQ(sum->ConvertToDisplayText(sum->AggrValue(Tree()->Root()->GetFooterItem(0))), u"135"_qs);
}

// A tree kept in step by single changes is the one a build makes of the same records. A seeded
// run of edits that move records between groups (emptying groups and making new ones) or keep
// them, inserts into groups through the grid, appends, deletes, cancelled edits and inserts, a
// sorted view, groups collapsed and opened and the current row moved leaves after every step:
// the tree (groups, records in view-row order, keys, footer values) of a fresh build, the flat
// list of its expanded groups, every record row at the height its record asks for, the current
// row on the table's record, and every group that stayed as expanded as it was (unless opened
// to show the current record).
TEST_F(GroupedGrid, SeededChangesLeaveTheTreeABuildMakes) {
    Grid->OnGetRowHeight = TGetDBGridEhRowHeightEvent::Callable([this](TObject*, int& h) {
        if (Table->FieldByName(u"Amount"_qs)->AsFloat() > 5) h = 40;
    });
    GroupBy({0, 1});
    SumFooter();
    // The same grouping over the same table, built again from the records before each check.
    auto* fresh = Create<TGroupProbeGrid>(Form);
    fresh->SetParent(Form);
    fresh->SetBounds(0, 0, 500, 100);
    fresh->SetVisible(false);
    for (const char* f : {"Region", "City", "Kind", "Amount"})
        fresh->Columns()->Add()->SetFieldName(QString::fromLatin1(f));
    fresh->SetDataSource(Source);
    for (int c : {0, 1})
        fresh->DataGrouping()->GroupLevels()->Add()->SetColumn(fresh->Columns()->Columns(c));
    TGridDataGroupFooterEh* freshFooter = fresh->DataGrouping()->Footers()->Add();
    freshFooter->ColumnItems()->Item(3)->SetValueType(gfvSumEh);
    freshFooter->ColumnItems()->Item(2)->SetValueType(gfvCountEh);
    freshFooter->SetVisible(true);
    Pump();
    const int top = Grid->TopDataOffset();
    int plain = 0; // the height of a record row of an Amount up to 5
    for (int r = top; r < Grid->RowCount() && !plain; ++r)
        if (TGroupDataTreeNodeEh* n = Tree()->GetFlatVisibleItem(r - top);
            n->NodeType() == dntDataSetRecordEh && n->DataSetRecordViewNo() == 1)
            plain = Grid->RowHeights(r); // Kiev, 5
    ASSERT_GT(plain, 0);
    ASSERT_LT(plain, 40);
    IMemTableEh* mt = dynamic_cast<IMemTableEh*>(Table);
    auto PathOf = [&](TGroupDataTreeNodeEh* n) {
        String path;
        for (TGroupDataTreeNodeEh* p = n; p && p != Tree()->Root(); p = p->Parent())
            path = p->DisplayValue() + u'/' + path;
        return path;
    };
    // Each group by its keys' path, and whether it is expanded.
    auto expansion = [&] {
        std::map<String, bool> out;
        for (TBaseTreeNodeEh* b = Tree()->GetFirst(); b; b = Tree()->GetNext(b)) {
            auto* n = static_cast<TGroupDataTreeNodeEh*>(b);
            if (n->NodeType() == dntDataGroupEh) out[PathOf(n)] = n->Expanded();
        }
        return out;
    };
    std::mt19937 rng(57);
    auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
    const char* const regions[] = {"West", "East", "North"};
    const char* const cities[] = {"Oslo", "Kiev", "Bergen", "Minsk", "Rome", "Lima"};
    // The cursor on view row v.
    auto goTo = [&](int v) { Table->SetRecNo(v + 1); };
    auto editRow = [&](int v, const char* field, const Variant& value, bool post) {
        goTo(v);
        Table->Edit();
        Table->FieldByName(QString::fromLatin1(field))->SetValue(value);
        if (post)
            Table->Post();
        else
            Table->Cancel();
    };
    const std::function<String()> steps[] = {
        [&] {
            const int v = pick(Table->RecordCount());
            editRow(v, "City", QString::fromLatin1(cities[pick(6)]), true);
            return QStringLiteral("city of r%1").arg(v);
        },
        [&] {
            const int v = pick(Table->RecordCount());
            editRow(v, "Region", QString::fromLatin1(regions[pick(3)]), true);
            return QStringLiteral("region of r%1").arg(v);
        },
        [&] {
            const int v = pick(Table->RecordCount());
            editRow(v, "Amount", double(pick(10)), true);
            return QStringLiteral("amount of r%1").arg(v);
        },
        [&] {
            const int v = pick(Table->RecordCount());
            editRow(v, "City", QString::fromLatin1(cities[pick(6)]), false);
            return QStringLiteral("cancelled edit of r%1").arg(v);
        },
        [&] {
            const int v = pick(Table->RecordCount());
            Grid->SelectGroupNode(Tree()->GetNodeByRecordViewNo(v), true);
            Grid->DataInsert();
            Table->FieldByName(u"Amount"_qs)->SetAsFloat(pick(10));
            Table->Post();
            return QStringLiteral("insert in the group of r%1").arg(v);
        },
        [&] {
            Grid->SelectGroupNode(Tree()->GetNodeByRecordViewNo(pick(Table->RecordCount())), true);
            Grid->DataInsert();
            Table->Cancel();
            return QStringLiteral("cancelled insert");
        },
        [&] {
            Row(QString::fromLatin1(regions[pick(3)]), QString::fromLatin1(cities[pick(6)]), pick(3),
                double(pick(10)));
            return QStringLiteral("append");
        },
        [&] {
            if (Table->RecordCount() < 3) return QStringLiteral("no delete");
            const int v = pick(Table->RecordCount());
            goTo(v);
            Table->Delete();
            return QStringLiteral("delete r%1").arg(v);
        },
        [&] {
            const int i = pick(Tree()->FlatVisibleCount());
            TGroupDataTreeNodeEh* n = Tree()->GetFlatVisibleItem(i);
            if (n->NodeType() != dntDataGroupEh) return QStringLiteral("no toggle");
            n->SetExpanded(!n->Expanded());
            return QStringLiteral("toggle row %1").arg(i);
        },
        [&] {
            const int i = pick(Tree()->FlatVisibleCount());
            SelectRow(i);
            return QStringLiteral("select row %1").arg(i);
        },
        [&] {
            const char* const orders[] = {"", "Amount", "City DESC", "Kind, Amount"};
            const char* order = orders[pick(4)];
            Table->SetSortOrder(QString::fromLatin1(order));
            return QStringLiteral("sorted by '%1'").arg(QString::fromLatin1(order));
        },
    };
    // The changes come more often than the moves around them.
    const int weights[] = {4, 3, 2, 1, 3, 1, 2, 3, 2, 2, 1};
    std::discrete_distribution<int> kind(std::begin(weights), std::end(weights));
    for (int step = 0; step < 200; ++step) {
        const auto before = expansion();
        const String what = steps[kind(rng)]();
        SCOPED_TRACE(QStringLiteral("step %1: %2").arg(step).arg(what).toStdString());
        Pump(0);
        ASSERT_EQ(Table->State(), dsBrowse);
        ExpectConsistent();
        ASSERT_TRUE(Grid->CheckDataConsistency(true));
        // Records and footers as a build makes them.
        const String kept = TreeSnapshot(Tree(), false);
        fresh->DataGrouping()->SetActive(false);
        fresh->DataGrouping()->SetActive(true);
        ASSERT_EQ(kept.toStdString(),
                  TreeSnapshot(fresh->DataGrouping()->GroupDataTree(), false).toStdString());
        // Rows: each record's height is its own; the current row is the table's record.
        for (int r = top; r < Grid->RowCount(); ++r) {
            TGroupDataTreeNodeEh* n = Tree()->GetFlatVisibleItem(r - top);
            if (n->NodeType() != dntDataSetRecordEh) continue;
            mt->InstantReadEnter(n->DataSetRecordViewNo());
            const bool tall = Table->FieldByName(u"Amount"_qs)->AsFloat() > 5;
            mt->InstantReadLeave();
            ASSERT_EQ(Grid->RowHeights(r), tall ? 40 : plain) << "row " << r;
        }
        if (Cur() && Cur()->NodeType() == dntDataSetRecordEh) {
            ASSERT_EQ(Cur()->DataSetRecordViewNo(), mt->GetInstantReadCurRow());
        }
        // Groups that stayed keep their state, but for those opened to show the current record.
        std::set<String> shown;
        for (TGroupDataTreeNodeEh* p = Cur(); p && p != Tree()->Root(); p = p->Parent())
            if (p->NodeType() == dntDataGroupEh) shown.insert(PathOf(p));
        for (const auto& [path, open] : expansion()) {
            const auto was = before.find(path);
            if (was == before.end() || was->second == open) continue;
            ASSERT_TRUE((open && shown.count(path)) || what.startsWith(u"toggle"_qs)) << path.toStdString();
        }
    }
    Grid->OnGetRowHeight = nullptr;
}

TEST_F(GroupedGrid, NavigatorFollowsTheCurrentGroupRow) {
    Grid->HorzScrollBar()->ExtraPanel()->SetVisible(true);
    GroupBy({0});
    Pump();
    ASSERT_TRUE(Grid->HorzScrollBarPanelControl());
    TDBGridEhNavigatorPanel* nav = Grid->HorzScrollBarPanelControl()->ExtraPanel();
    // Rows: East r1 r3 r5 West r0 r2 r4; the group row and its first record share the cursor.
    SelectRow(1);
    ASSERT_EQ(Cur()->NodeType(), dntDataSetRecordEh);
    EXPECT_TRUE(nav->Button(nbDeleteEh)->Enabled());
    EXPECT_TRUE(nav->Button(nbEditEh)->Enabled());
    SelectRow(0);
    ASSERT_EQ(Cur()->NodeType(), dntDataGroupEh);
    EXPECT_FALSE(nav->Button(nbDeleteEh)->Enabled());
    EXPECT_FALSE(nav->Button(nbEditEh)->Enabled());
    SelectRow(1);
    EXPECT_TRUE(nav->Button(nbDeleteEh)->Enabled());
}

TEST_F(GroupedGrid, PanelGroupsByDroppedTitlesAndTogglesOrder) {
    G()->SetGroupPanelVisible(true);
    G()->SetActive(true);
    Pump();
    const int bare = Grid->OutBoundaryData()->TopIndent();
    EXPECT_GT(bare, 0);
    Grab(u"dbgrid_group_panel_empty"_qs);

    Grid->DropTitle(1, 5); // City
    Grid->DropTitle(0, 5); // Region, left of City's middle: becomes the first level
    Pump();
    ASSERT_EQ(G()->ActiveGroupLevelsCount(), 2);
    EXPECT_EQ(G()->ActiveGroupLevels(0)->Column(), Col(0));
    EXPECT_EQ(G()->ActiveGroupLevels(1)->Column(), Col(1));
    EXPECT_FALSE(Col(0)->Visible());
    EXPECT_FALSE(Col(1)->Visible());
    const TRect b0 = G()->ActiveGroupLevels(0)->GroupPanelRect();
    const TRect b1 = G()->ActiveGroupLevels(1)->GroupPanelRect();
    EXPECT_GT(b1.Left, b0.Right);
    EXPECT_EQ(b1.Top, b0.Top + (b0.Bottom - b0.Top) / 2);
    EXPECT_GT(Grid->OutBoundaryData()->TopIndent(), bare);
    ExpectConsistent();

    // The first box dropped after the second swaps the levels.
    Grid->DropLevel(0, b1.Right + 50);
    Pump();
    EXPECT_EQ(G()->ActiveGroupLevels(0)->Column(), Col(1));
    // A column without a value to compare is refused, and nothing changes.
    Col(3)->SetFieldName(String());
    Pump();
    try {
        Grid->DropTitle(3, 5);
        ADD_FAILURE() << "grouping by a column without a field";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"Группировка по этому полю невозможна"_qs);
    }
    EXPECT_EQ(G()->GroupLevels()->Count(), 2);
    EXPECT_EQ(Grid->GridEhState(), dgsNormal);
    EXPECT_FALSE(GetGridMoveLine()->Visible());
    Col(3)->SetFieldName(u"Amount"_qs);
    SumFooter();
    Grab(u"dbgrid_group_panel_footers"_qs);
}

// The grouping panel with the filter in the titles: a level's box carries the filter button,
// which drops the column's filter list down for that level; the box under the mouse is hot; a
// title dragged in shows the move line at the insert place and, dragged back out, goes on as a
// column move.
TEST_F(GroupedGrid, PanelBoxFilterButtonHotTrackAndMoveLine) {
    G()->SetGroupPanelVisible(true);
    Grid->STFilter()->SetVisible(true);
    Grid->STFilter()->SetLocation(stflInTitleFilterEh);
    GroupBy({0});
    TRect box = G()->ActiveGroupLevels(0)->GroupPanelRect();
    box.Offset(0, G()->Top());
    const int midY = (box.Top + box.Bottom) / 2;

    Grid->Move(box.Left + 5, midY);
    EXPECT_EQ(G()->HotTrackGroupLevelIdx(), 0);
    Grid->Move(box.Right + 30, midY);
    EXPECT_EQ(G()->HotTrackGroupLevelIdx(), -1);

    const int bw = Col(0)->GetFilterButtonAreaWidth();
    ASSERT_GT(bw, 0);
    Grid->Press(box.Right - 1 - bw / 2, midY);
    Grid->Release(box.Right - 1 - bw / 2, midY);
    ASSERT_TRUE(Grid->InTitleFilterListboxVisible());
    EXPECT_EQ(Grid->InTitleFilterListboxColumn(), Col(0));
    EXPECT_EQ(Grid->InTitleFilterListboxGroupLevel(), G()->ActiveGroupLevels(0));
    EXPECT_EQ(G()->ActiveGroupLevelsCount(), 1); // the press did not start a drag
    {
        TPopupListboxEh* list = Grid->GetInTitleFilterListbox();
        Grid->Repaint();
        Pump();
        QImage shot = Grid->Widget()->grab().toImage();
        QPainter p(&shot);
        p.drawPixmap(Grid->Widget()->mapFromGlobal(list->Widget()->mapToGlobal(QPoint(0, 0))),
                     list->Widget()->grab());
        p.end();
        EXPECT_TRUE(shot.save(ScreenshotPath(u"dbgrid_group_panel_filter_button"_qs)));
    }
    Grid->CloseInTitleFilterListbox(false);
    EXPECT_EQ(Grid->InTitleFilterListboxGroupLevel(), nullptr);

    // The City title dragged up into the panel: the move line stands right of the Region box.
    const TRect title = Grid->CellRect(2, 0);
    Grid->Press((title.Left + title.Right) / 2, (title.Top + title.Bottom) / 2);
    Grid->Move((title.Left + title.Right) / 2, midY, TShiftState{ssLeft});
    Grid->Move(box.Right + 40, midY, TShiftState{ssLeft});
    TGridMoveLineEh* line = GetGridMoveLine();
    ASSERT_TRUE(line->Visible());
    const TPoint at = Grid->ScreenToClient(line->ClientToScreen(TPoint(0, 0)));
    EXPECT_GE(at.X, box.Right - 8);
    EXPECT_LE(at.X, box.Right + 16);
    {
        Grid->Repaint();
        Pump();
        QImage shot = Grid->Widget()->grab().toImage();
        QPainter p(&shot);
        p.drawPixmap(Grid->Widget()->mapFromGlobal(line->Widget()->mapToGlobal(QPoint(0, 0))),
                     line->Widget()->grab());
        p.end();
        EXPECT_TRUE(shot.save(ScreenshotPath(u"dbgrid_group_panel_move_line"_qs)));
    }
    // Back down over the titles: no more a grouping drag, but a column move.
    Grid->Move((title.Left + title.Right) / 2 + 60, (title.Top + title.Bottom) / 2, TShiftState{ssLeft});
    EXPECT_NE(Grid->GridEhState(), dgsGroupPanelTitleMoving);
    EXPECT_EQ(Grid->GridState(), gsColMoving);
    Grid->Release((title.Left + title.Right) / 2 + 60, (title.Top + title.Bottom) / 2);
    EXPECT_EQ(G()->ActiveGroupLevelsCount(), 1);
    EXPECT_FALSE(line->Visible());
}

TEST_F(GroupedGrid, MouseOpensGroupsDragsTitlesAndTogglesTheOrder) {
    G()->SetGroupPanelVisible(true);
    GroupBy({0});
    const int top = Grid->TopDataOffset();
    ASSERT_EQ(Rows(), u"East r1 r3 r5 West r0 r2 r4"_qs);
    // The sign of the first group row closes it.
    TRect east = Grid->CellRect(1, top);
    Grid->Click(east.Left + 9, (east.Top + east.Bottom) / 2);
    EXPECT_EQ(Rows(), u"East West r0 r2 r4"_qs);
    ExpectConsistent();

    // The City title dragged into the panel right of the Region box groups by it.
    const TRect title = Grid->CellRect(2, 0);
    const TRect box = G()->ActiveGroupLevels(0)->GroupPanelRect();
    Grid->Drag(TPoint{(title.Left + title.Right) / 2, (title.Top + title.Bottom) / 2},
               TPoint{box.Right + 40, box.Top + 3});
    ASSERT_EQ(G()->ActiveGroupLevelsCount(), 2);
    EXPECT_EQ(G()->ActiveGroupLevels(1)->Column(), Col(1));
    EXPECT_FALSE(Col(1)->Visible());
    ExpectConsistent();

    // A box shown as a button: a click toggles its level's order.
    Col(0)->Title()->SetTitleButton(true);
    const TRect b0 = G()->ActiveGroupLevels(0)->GroupPanelRect();
    Grid->Click((b0.Left + b0.Right) / 2, (b0.Top + b0.Bottom) / 2);
    EXPECT_EQ(G()->ActiveGroupLevels(0)->SortOrder(), soDescEh);
    EXPECT_EQ(Tree()->GetFlatVisibleItem(0)->DisplayValue(), u"West"_qs);
    ExpectConsistent();

    // The City box dragged back onto the grid ungroups and shows the column again.
    const TRect b1 = G()->ActiveGroupLevels(1)->GroupPanelRect();
    Grid->Drag(TPoint{(b1.Left + b1.Right) / 2, (b1.Top + b1.Bottom) / 2}, TPoint{200, 200});
    EXPECT_EQ(G()->ActiveGroupLevelsCount(), 1);
    EXPECT_TRUE(Col(1)->Visible());
    ExpectConsistent();
}

// Out of the panel a level's box turns into a move of its hidden column: the drop shows the
// column where the move marker stood and removes the level.
TEST_F(GroupedGrid, LevelBoxDraggedOntoTheTitlesMovesItsColumnThere) {
    struct Case {
        int targetCol; // grid column of the title dropped on
        bool rightHalf;
        const char* order;
    } cases[] = {{3, true, "Region Kind Amount City"}, {1, false, "City Region Kind Amount"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        int at = 0;
        for (const char* f : {"Region", "City", "Kind", "Amount"})
            for (int i = 0; i < 4; ++i)
                if (Col(i)->FieldName() == QString::fromLatin1(f)) Col(i)->SetIndex(at++);
        G()->GroupLevels()->Clear();
        G()->SetGroupPanelVisible(true);
        GroupBy({1});
        TColumnEh* city = Col(1);
        city->SetVisible(false);
        Pump();
        ASSERT_EQ(Grid->VisibleColumnCount(), 3);
        const TRect box = G()->ActiveGroupLevels(0)->GroupPanelRect();
        const TRect title = Grid->CellRect(c.targetCol, 0);
        const int x = c.rightHalf ? title.Right - 4 : title.Left + 4;
        const int y = (title.Top + title.Bottom) / 2;
        Grid->Press((box.Left + box.Right) / 2, G()->Top() + (box.Top + box.Bottom) / 2);
        Grid->Move((box.Left + box.Right) / 2 + 6, G()->Top() + box.Top + 2, TShiftState{ssLeft});
        // Still over the panel: the level is only being dragged.
        EXPECT_EQ(G()->ActiveGroupLevelsCount(), 1);
        Grid->Move(x, y, TShiftState{ssLeft});
        EXPECT_EQ(G()->ActiveGroupLevelsCount(), 1) << "leaving the panel does not ungroup";
        Grid->Release(x, y);
        EXPECT_EQ(G()->ActiveGroupLevelsCount(), 0);
        EXPECT_TRUE(city->Visible());
        QStringList order;
        for (int i = 0; i < 4; ++i)
            order << Col(i)->FieldName();
        EXPECT_EQ(order.join(u' '), QString::fromLatin1(c.order));
        ExpectConsistent();
    }
}

// In a row panel a level's box carried out of the panel becomes a move of its column inside the
// panel; the level goes only when that move is dropped, and a cancelled move keeps it.
TEST_F(GroupedGrid, LevelBoxDraggedIntoARowPanelUngroupsOnlyOnTheDrop) {
    Grid->RowPanel()->SetActive(true);
    G()->SetGroupPanelVisible(true);
    for (bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancelled" : "dropped");
        G()->GroupLevels()->Clear();
        GroupBy({1});
        Col(1)->SetVisible(false);
        Pump();
        const TRect box = G()->ActiveGroupLevels(0)->GroupPanelRect();
        const int midX = (box.Left + box.Right) / 2;
        Grid->Press(midX, G()->Top() + (box.Top + box.Bottom) / 2);
        Grid->Move(midX + 6, G()->Top() + box.Top + 2, TShiftState{ssLeft});
        EXPECT_EQ(Grid->GridEhState(), dgsGroupPanelTitleMoving);
        const TRect title = Grid->CellRect(Grid->IndicatorOffset(), 0);
        const int x = title.Left + 20, y = (title.Top + title.Bottom) / 2;
        Grid->Move(x, y, TShiftState{ssLeft});
        EXPECT_EQ(Grid->GridEhState(), dgsNormal);
        ASSERT_TRUE(Grid->RowPanelColumnMoving());
        EXPECT_EQ(Grid->MovedRowPanelColumn(), 1);
        EXPECT_EQ(G()->ActiveGroupLevelsCount(), 1) << "leaving the panel does not ungroup";
        EXPECT_FALSE(Col(1)->Visible());
        if (cancel) {
            Grid->Cancel();
            Grid->Release(x, y);
            EXPECT_EQ(G()->ActiveGroupLevelsCount(), 1);
            EXPECT_FALSE(Col(1)->Visible());
        } else {
            Grid->Release(x, y);
            EXPECT_EQ(G()->ActiveGroupLevelsCount(), 0);
            EXPECT_TRUE(Col(1)->Visible());
        }
        EXPECT_FALSE(Grid->RowPanelColumnMoving());
        ExpectConsistent();
    }
}

TEST_F(GroupedGrid, FooterValuesInsideGroupRowsTakeTheHandlersText) {
    GroupBy({0});
    SumFooter();
    EXPECT_EQ(Rows(), u"East r1 r3 r5 f West r0 r2 r4 f"_qs);
    G()->GroupRowDefValues()->SetFooterInGroupRow(true);
    Pump();
    EXPECT_EQ(Rows(), u"East r1 r3 r5 West r0 r2 r4"_qs);
    ExpectConsistent();
    QStringList seen;
    Grid->OnDataGroupGetFooterParams = decltype(Grid->OnDataGroupGetFooterParams)::Callable(
        [&](TCustomDBGridEh*, TGroupDataTreeNodeEh*, TGridDataGroupFooterColumnItemEh*,
            TGroupFooterParamsEh* P) {
            seen << P->Text();
            P->SetText(QStringLiteral("Σ ") + P->Text());
        });
    Grab(u"dbgrid_grouped_footer_in_group_row"_qs);
    // Both groups' sums (and the grand total) went through the handler.
    EXPECT_TRUE(seen.contains(u"13.5"_qs)) << seen.join(u',').toStdString();
    EXPECT_TRUE(seen.contains(u"12.5"_qs)) << seen.join(u',').toStdString();
    Grid->OnDataGroupGetFooterParams = nullptr;
}

// A paint handler that changes the data under the row it is asked about: the group of that row
// may go (its only record moves to another group, or is deleted) while its row is painted.
TEST_F(GroupedGrid, PaintHandlersThatChangeTheDataLeaveNoGoneGroupBehind) {
    struct Case {
        const char* what;
        bool byFooterHandler; // else by the group row's handler
        bool deletes;         // else moves the record to a group of its own
    };
    const Case cases[] = {
        {"row handler moves the record", false, false},
        {"row handler deletes the record", false, true},
        {"footer handler in the group row moves the record", true, false},
        {"footer handler in the group row deletes the record", true, true},
    };
    GroupBy({1});
    SumFooter();
    G()->GroupRowDefValues()->SetFooterInGroupRow(true);
    Pump();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Rows().contains(u"Bergen"_qs)) << Rows().toStdString();
        bool changed = false;
        // Bergen's only record leaves its group the first time the group's row asks.
        auto change = [&](TGroupDataTreeNodeEh* Group) {
            if (changed || Group->DisplayValue() != u"Bergen"_qs) return;
            changed = true;
            if (c.deletes) {
                ASSERT_TRUE(Table->Locate(u"City"_qs, u"Bergen"_qs, TLocateOptions()));
                Table->Delete();
            } else {
                EditByCity("Bergen", "City", u"Zeta"_qs);
            }
        };
        if (c.byFooterHandler)
            Grid->OnDataGroupGetFooterParams = decltype(Grid->OnDataGroupGetFooterParams)::Callable(
                [&](TCustomDBGridEh*, TGroupDataTreeNodeEh* Footer, TGridDataGroupFooterColumnItemEh*,
                    TGroupFooterParamsEh*) { change(Footer->Parent()); });
        else
            Grid->OnDataGroupGetRowParams = decltype(Grid->OnDataGroupGetRowParams)::Callable(
                [&](TCustomDBGridEh*, TGroupDataTreeNodeEh* Group, TGroupRowParamsEh*) { change(Group); });
        TBitmap bmp;
        bmp.SetSize(Grid->Width(), Grid->Height());
        Grid->PaintTo(bmp.Canvas(), 0, 0);
        Grid->OnDataGroupGetRowParams = nullptr;
        Grid->OnDataGroupGetFooterParams = nullptr;
        EXPECT_TRUE(changed);
        ExpectConsistent();
        EXPECT_FALSE(Rows().contains(u"Bergen"_qs)) << Rows().toStdString();
        // The frame painted is the whole frame of the rows as they are now.
        TBitmap again;
        again.SetSize(Grid->Width(), Grid->Height());
        Grid->PaintTo(again.Canvas(), 0, 0);
        EXPECT_TRUE(bmp.ToImage() == again.ToImage());
        // Back to the rows the case started from.
        if (c.deletes)
            Row(u"West"_qs, u"Bergen"_qs, 1, Null());
        else
            EditByCity("Zeta", "City", u"Bergen"_qs);
        Pump();
    }
}

// The same from a record's cell: the record painted leaves its group while its cell asks for
// its parameters, and the selection's colours then look at the row being read.
TEST_F(GroupedGrid, CellHandlerThatMovesItsRecordAwayLeavesNoGoneRowBehind) {
    GroupBy({1});
    Grid->Selection()->SelectAll();
    bool changed = false;
    Grid->OnGetCellParams = TGetCellEhParamsEvent::Callable(
        [&](TObject*, TColumnEh* Column, TFont*, TColor&, TGridDrawState) {
            if (changed || Column->Index() != 0 || Table->FieldByName(u"City"_qs)->AsString() != u"Bergen"_qs)
                return;
            changed = true;
            EditByCity("Bergen", "City", u"Zeta"_qs);
        });
    TBitmap bmp;
    bmp.SetSize(Grid->Width(), Grid->Height());
    Grid->PaintTo(bmp.Canvas(), 0, 0);
    Grid->OnGetCellParams = nullptr;
    EXPECT_TRUE(changed);
    ExpectConsistent();
    EXPECT_EQ(Rows().toStdString(), "Kiev r1 r3 Minsk r5 Oslo r0 r4 Zeta r2");
    TBitmap again;
    again.SetSize(Grid->Width(), Grid->Height());
    Grid->PaintTo(again.Canvas(), 0, 0);
    EXPECT_TRUE(bmp.ToImage() == again.ToImage());
}

// Handlers called while a grouped grid paints that delete records or take away the grouping's
// levels and footers: what a row being painted stands on (its record, its group's level, its
// footer and the footer's items) goes in the middle of its painting.
TEST_F(GroupedGrid, PaintHandlersTakingAwayRecordsLevelsOrFootersLeaveNothingGoneBehind) {
    enum Handler { CellParams, GroupRowParams, GroupFooterParams, ColumnFooterParams };
    struct Case {
        const char* what;
        Handler by;
        bool footerInGroupRow;
        // Whether the handler, given the group node it paints (a footer's node for the footer
        // handlers, none for the column footers), changes the data now.
        std::function<bool(GroupedGrid&, TGroupDataTreeNodeEh*)> when;
        std::function<void(GroupedGrid&)> change;
        const char* rows; // the grid's rows afterwards; none when grouping shows none
    };
    auto deleteBergen = [](GroupedGrid& t) {
        ASSERT_TRUE(t.Table->Locate(u"City"_qs, u"Bergen"_qs, TLocateOptions()));
        t.Table->Delete();
    };
    auto always = [](GroupedGrid&, TGroupDataTreeNodeEh*) { return true; };
    auto grandTotal = [](GroupedGrid& t, TGroupDataTreeNodeEh* n) { return n->Parent() == t.Tree()->Root(); };
    auto groupFooter = [](GroupedGrid& t, TGroupDataTreeNodeEh* n) { return n->Parent() != t.Tree()->Root(); };
    const Case cases[] = {
        {"a cell's handler deletes its record", CellParams, false,
         [](GroupedGrid& t, TGroupDataTreeNodeEh*) {
             return t.Table->FieldByName(u"City"_qs)->AsString() == u"Bergen"_qs;
         },
         deleteBergen, "Kiev r1 r2 f Minsk r4 f Oslo r0 r3 f"},
        {"a group row's handler removes the group level", GroupRowParams, false, always,
         [](GroupedGrid& t) { t.G()->GroupLevels()->Delete(0); }, nullptr},
        {"a group row's handler turns the grouping off", GroupRowParams, true, always,
         [](GroupedGrid& t) { t.G()->SetActive(false); }, nullptr},
        {"a footer row's handler removes the footer", GroupFooterParams, false, groupFooter,
         [](GroupedGrid& t) { t.G()->Footers()->Delete(0); }, "Bergen r2 Kiev r1 r3 Minsk r5 Oslo r0 r4"},
        {"a footer handler in the group row removes the footer", GroupFooterParams, true, groupFooter,
         [](GroupedGrid& t) { t.G()->Footers()->Delete(0); }, "Bergen r2 Kiev r1 r3 Minsk r5 Oslo r0 r4"},
        {"the grand total's handler removes the footer", GroupFooterParams, false, grandTotal,
         [](GroupedGrid& t) { t.G()->Footers()->Delete(0); }, "Bergen r2 Kiev r1 r3 Minsk r5 Oslo r0 r4"},
        {"the grand total's handler deletes a record", GroupFooterParams, false, grandTotal, deleteBergen,
         "Kiev r1 r2 f Minsk r4 f Oslo r0 r3 f"},
        {"a column footer's handler deletes a record", ColumnFooterParams, false, always, deleteBergen,
         "Kiev r1 r2 f Minsk r4 f Oslo r0 r3 f"},
        {"a column footer's handler removes the column's footers", ColumnFooterParams, false, always,
         [](GroupedGrid& t) {
             t.Col(3)->Footers()->Clear();
             t.Grid->SetFooterRowCount(0);
         },
         "Bergen r2 f Kiev r1 r3 f Minsk r5 f Oslo r0 r4 f"},
        // The columns the rows are painted over go.
        {"a cell's handler frees its column", CellParams, false, always, [](GroupedGrid& t) { t.Col(1)->Free(); },
         "r0 r1 r2 r3 r4 r5"},
        {"a group row's handler frees the grouped column", GroupRowParams, false, always,
         [](GroupedGrid& t) { t.Col(1)->Free(); }, "r0 r1 r2 r3 r4 r5"},
        {"a footer row's handler frees the summed column", GroupFooterParams, false, groupFooter,
         [](GroupedGrid& t) { t.Col(3)->Free(); }, "Bergen r2 f Kiev r1 r3 f Minsk r5 f Oslo r0 r4 f"},
        {"a footer handler in the group row frees the summed column", GroupFooterParams, true, groupFooter,
         [](GroupedGrid& t) { t.Col(3)->Free(); }, "Bergen r2 Kiev r1 r3 Minsk r5 Oslo r0 r4"},
        {"the grand total's handler frees the summed column", GroupFooterParams, false, grandTotal,
         [](GroupedGrid& t) { t.Col(3)->Free(); }, "Bergen r2 f Kiev r1 r3 f Minsk r5 f Oslo r0 r4 f"},
        {"the grand total's handler makes the columns again", GroupFooterParams, false, grandTotal,
         [](GroupedGrid& t) { t.Grid->Columns()->SetState(csDefault); }, "r0 r1 r2 r3 r4 r5"},
        {"a column footer's handler frees its column", ColumnFooterParams, false, always,
         [](GroupedGrid& t) { t.Col(3)->Free(); }, "Bergen r2 f Kiev r1 r3 f Minsk r5 f Oslo r0 r4 f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture's four columns, made anew (a case may have freed one).
        Grid->Columns()->Clear();
        for (const char* f : {"Region", "City", "Kind", "Amount"})
            Grid->Columns()->Add()->SetFieldName(QString::fromLatin1(f));
        // The fixture's records in their order, grouped by city with a sum in every group and
        // the grand total, and a sum in the column footer.
        Table->DisableControls();
        Table->EmptyTable();
        Row(u"West"_qs, u"Oslo"_qs, 1, 10.0);
        Row(u"East"_qs, u"Kiev"_qs, 2, 5.0);
        Row(u"West"_qs, u"Bergen"_qs, 1, Null());
        Row(u"East"_qs, u"Kiev"_qs, 1, 7.5);
        Row(u"West"_qs, u"Oslo"_qs, 2, 2.5);
        Row(u"East"_qs, u"Minsk"_qs, 2, 1.0);
        Table->First();
        Table->EnableControls();
        GroupBy({1});
        SumFooter();
        G()->GroupRowDefValues()->SetFooterInGroupRow(c.footerInGroupRow);
        Grid->SetFooterRowCount(1);
        Col(3)->Footer()->SetValueType(fvtSum);
        Grid->SumList()->SetActive(true);
        Pump();
        bool changed = false;
        auto once = [&](TGroupDataTreeNodeEh* Node) {
            if (changed || !c.when(*this, Node)) return;
            changed = true;
            c.change(*this);
        };
        switch (c.by) {
        case CellParams:
            Grid->OnGetCellParams = TGetCellEhParamsEvent::Callable(
                [&](TObject*, TColumnEh* Column, TFont*, TColor&, TGridDrawState) {
                    if (Column->Index() == 1) once(nullptr);
                });
            break;
        case GroupRowParams:
            Grid->OnDataGroupGetRowParams = decltype(Grid->OnDataGroupGetRowParams)::Callable(
                [&](TCustomDBGridEh*, TGroupDataTreeNodeEh* Group, TGroupRowParamsEh*) { once(Group); });
            break;
        case GroupFooterParams:
            Grid->OnDataGroupGetFooterParams = decltype(Grid->OnDataGroupGetFooterParams)::Callable(
                [&](TCustomDBGridEh*, TGroupDataTreeNodeEh* Footer, TGridDataGroupFooterColumnItemEh*,
                    TGroupFooterParamsEh*) { once(Footer); });
            break;
        case ColumnFooterParams:
            Grid->OnGetFooterParams = TGetFooterParamsEvent::Callable(
                [&](TObject*, int, int, TColumnEh*, TFont*, TColor&, TAlignment&, TGridDrawState, String&) {
                    once(nullptr);
                });
            break;
        }
        TBitmap bmp;
        bmp.SetSize(Grid->Width(), Grid->Height());
        Grid->PaintTo(bmp.Canvas(), 0, 0);
        Grid->OnGetCellParams = nullptr;
        Grid->OnDataGroupGetRowParams = nullptr;
        Grid->OnDataGroupGetFooterParams = nullptr;
        Grid->OnGetFooterParams = nullptr;
        EXPECT_TRUE(changed);
        ExpectConsistent();
        if (c.rows) EXPECT_EQ(Rows().toStdString(), c.rows);
        // The current row is one of the rows now, and the one of the cursor's record; the keys
        // move on from it.
        if (Grid->GroupingShowsRows()) {
            ASSERT_GE(Tree()->IndexOfVisibleNode(Cur()), 0);
            if (Cur()->NodeType() == dntDataSetRecordEh)
                EXPECT_EQ(Cur()->DataSetRecordViewNo() + 1, Table->RecNo());
            Grid->Key(VK_DOWN);
            Grid->Key(VK_UP);
            ExpectConsistent();
        }
        TBitmap again;
        again.SetSize(Grid->Width(), Grid->Height());
        Grid->PaintTo(again.Canvas(), 0, 0);
        EXPECT_TRUE(bmp.ToImage() == again.ToImage());
        G()->SetActive(false);
        G()->GroupLevels()->Clear();
        G()->Footers()->Clear();
        Pump();
    }
}

// Handlers of a grouped grid's paint that change the rows, the grouping or the columns and then
// raise: the guard reports the error once, the tree and the grid stay whole, and the next paint
// is the one of the grouping as it is now.
TEST_F(GroupedGrid, PaintHandlersRaisingAfterAChangeLeaveAWholeTree) {
    const struct {
        const char* what;
        std::function<void(GroupedGrid&)> change;
    } cases[] = {
        {"the group level is removed", [](GroupedGrid& t) { t.G()->GroupLevels()->Delete(0); }},
        {"the grouped column is freed", [](GroupedGrid& t) { t.Col(1)->Free(); }},
        {"a record is deleted",
         [](GroupedGrid& t) {
             ASSERT_TRUE(t.Table->Locate(u"City"_qs, u"Kiev"_qs, TLocateOptions()));
             t.Table->Delete();
         }},
        {"the footer is removed", [](GroupedGrid& t) { t.G()->Footers()->Delete(0); }},
    };
    QStringList reported;
    Application->OnException =
        TExceptionEvent::Callable([&](TObject*, Exception* e) { reported << e->Message(); });
    const auto noHandler = qScopeGuard([] { Application->OnException = TExceptionEvent(); });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Grid->Columns()->Clear();
        for (const char* f : {"Region", "City", "Kind", "Amount"})
            Grid->Columns()->Add()->SetFieldName(QString::fromLatin1(f));
        GroupBy({1});
        SumFooter();
        reported.clear();
        bool changed = false;
        Grid->OnDataGroupGetRowParams = decltype(Grid->OnDataGroupGetRowParams)::Callable(
            [&](TCustomDBGridEh*, TGroupDataTreeNodeEh*, TGroupRowParamsEh*) {
                if (changed) return;
                changed = true;
                c.change(*this);
                throw Exception(QStringLiteral("handler failed"));
            });
        Grid->Repaint();
        Pump();
        Grid->OnDataGroupGetRowParams = nullptr;
        EXPECT_TRUE(changed);
        EXPECT_EQ(reported.join(u'|').toStdString(), "handler failed");
        EXPECT_EQ(Table->State(), dsBrowse);
        ExpectConsistent();
        TBitmap next;
        next.SetSize(Grid->Width(), Grid->Height());
        Grid->PaintTo(next.Canvas(), 0, 0);
        Table->DisableControls();
        Table->EnableControls();
        Pump();
        ExpectConsistent();
        TBitmap again;
        again.SetSize(Grid->Width(), Grid->Height());
        Grid->PaintTo(again.Canvas(), 0, 0);
        EXPECT_TRUE(next.ToImage() == again.ToImage());
        G()->SetActive(false);
        G()->GroupLevels()->Clear();
        G()->Footers()->Clear();
        Pump();
    }
}

TEST_F(GroupedGrid, AggregateMenuOffersWhatTheColumnAllows) {
    GroupBy({0});
    TGridDataGroupFooterEh* f = SumFooter();
    auto captions = [&](int col) {
        TPopupMenu* m = Grid->BuildGroupFooterPopupMenu(f->ColumnItems()->Item(col));
        QStringList c;
        for (int i = 0; i < m->Items()->Count(); ++i)
            c << m->Items()->Items(i)->Caption();
        return c.join(u',');
    };
    EXPECT_EQ(captions(3), u"Sum,Max,Min,Count,Average,(Empty)"_qs);
    EXPECT_EQ(captions(0), u"Max,Min,Count,(Empty)"_qs);
    // A column without a field offers only the empty choice.
    Col(2)->SetFieldName(String());
    EXPECT_EQ(captions(2), u"(Empty)"_qs);

    // Choosing an item changes the footer item's aggregate and the footer values.
    TPopupMenu* m = Grid->BuildGroupFooterPopupMenu(f->ColumnItems()->Item(3));
    m->Items()->Items(1)->Click(); // Max
    EXPECT_EQ(f->ColumnItems()->Item(3)->ValueType(), gfvMaxEh);
    TGroupDataTreeNodeEh* root = Tree()->Root();
    TGridDataGroupFooterColumnItemEh* item = f->ColumnItems()->Item(3);
    EXPECT_EQ(item->ConvertToDisplayText(item->AggrValue(root->GetFooterItem(0))), u"10"_qs);
}

TEST_F(GroupedGrid, GroupRowTextStaysOverFrozenColumns) {
    for (int i = 0; i < 4; ++i)
        Col(i)->SetWidth(170);
    Grid->SetFrozenCols(1);
    GroupBy({1});
    Grid->SetLeftCol(Grid->ColCount() - 1);
    Pump();
    ASSERT_GT(Grid->LeftCol(), Grid->FixedCols());
    // The group row's sign and text sit in the frozen part, which did not move.
    const int groupRow = Grid->TopDataOffset();
    ASSERT_EQ(Tree()->GetFlatVisibleItem(0)->NodeType(), dntDataGroupEh);
    const TRect frozen = Grid->CellRect(Grid->IndicatorOffset(), groupRow);
    const QImage img = Grab(QStringLiteral("dbgrid_grouped_frozen_scrolled"));
    // The frozen part of the band is painted in the level's colour, not left blank.
    const int rgb = ColorToRGB(G()->ActiveGroupLevels(0)->Color());
    const QColor level(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
    EXPECT_EQ(img.pixelColor(frozen.Right - 3, frozen.Top + 2).rgb(), level.rgb());
}

// Without frozen columns a group row's band starts at the first scrollable column even when
// that column is scrolled out: sign and text move with the columns. Text cut at the fixed
// boundary drops its left margin (two pixels, which the cell text painter applies twice).
TEST_F(GroupedGrid, GroupRowBandScrollsWithTheColumns) {
    Col(0)->SetWidth(60);
    for (int i = 1; i < 4; ++i)
        Col(i)->SetWidth(150);
    GroupBy({0});
    SelectRow(1); // a record row is current: the group row is painted plainly in both pictures
    const int groupRow = Grid->TopDataOffset();
    ASSERT_EQ(Tree()->GetFlatVisibleItem(0)->NodeType(), dntDataGroupEh);
    const int frame = (Grid->Width() - Grid->ClientWidth()) / 2;
    const TRect first = Grid->CellRect(Grid->FixedCols(), groupRow);
    const int shift = Grid->CellRect(Grid->FixedCols() + 1, groupRow).Left - first.Left;
    const QImage before = Grab(u"dbgrid_grouped_band_unscrolled"_qs);
    Grid->SetLeftCol(Grid->FixedCols() + 1);
    Pump();
    ASSERT_EQ(Grid->LeftCol(), Grid->FixedCols() + 1);
    const QImage after = Grab(u"dbgrid_grouped_band_scrolled"_qs);
    int differing = 0;
    for (int y = first.Top + 3; y < first.Bottom - 3; ++y)
        for (int x = first.Left; x < first.Left + 140; ++x)
            if (after.pixel(frame + x, frame + y) != before.pixel(frame + x + shift + 4, frame + y))
                ++differing;
    EXPECT_EQ(differing, 0) << "the band moved by the scrolled-out column's width and the margin";
}

// The band of a group row stops where the last column ends: the column's right line stays
// visible after it. Over frozen columns the text's part gets a bright line under it of its own.
TEST_F(GroupedGrid, GroupRowBandEndsBeforeTheLastColumnsLine) {
    for (int i = 0; i < 4; ++i)
        Col(i)->SetWidth(80);
    G()->GroupRowDefValues()->BottomLine()->SetColor(clRed);
    GroupBy({0});
    SelectRow(1);
    ASSERT_TRUE(Grid->Options().Contains(dgColLines));
    const int frame = (Grid->Width() - Grid->ClientWidth()) / 2;
    const int groupRow = Grid->TopDataOffset();
    const TRect last = Grid->CellRect(Grid->ColCount() - 1, groupRow);
    QImage img = Grab(u"dbgrid_grouped_band_end"_qs);
    const int rgb = ColorToRGB(G()->ActiveGroupLevels(0)->Color());
    const QRgb level = QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF).rgb();
    EXPECT_EQ(img.pixel(frame + last.Right - 1, frame + last.Top + 3), level);
    EXPECT_NE(img.pixel(frame + last.Right, frame + last.Top + 3), level) << "the column's line";

    Grid->SetFrozenCols(1);
    Pump();
    img = Grab(u"dbgrid_grouped_band_frozen_line"_qs);
    const TRect frozen = Grid->CellRect(Grid->IndicatorOffset(), groupRow);
    const TRect scrolling = Grid->CellRect(Grid->IndicatorOffset() + 2, groupRow);
    const QRgb bright = ColorToQColor(Grid->GridLineParams()->GetBrightColor()).rgb();
    const QRgb red = ColorToQColor(clRed).rgb();
    // The band covers the row's line place; its bottom line lies there.
    EXPECT_EQ(img.pixel(frame + frozen.Right - 20, frame + frozen.Bottom) | 0xFF000000, bright | 0xFF000000);
    EXPECT_EQ(img.pixel(frame + scrolling.Left + 20, frame + scrolling.Bottom) | 0xFF000000,
              red | 0xFF000000);
}

// Right to left the expand sign of a group row is mirrored with the row: a collapsed group's
// sign points the other way.
TEST_F(GroupedGrid, GroupRowSignIsMirroredRightToLeft) {
    GroupBy({0});
    Grid->TreeViewParams()->SetGlyphStyle(tvgsExplorerThemedEh);
    Tree()->GetFlatVisibleItem(0)->SetExpanded(false);
    SelectRow(1);
    ASSERT_EQ(Rows(), u"East West r0 r2 r4"_qs);
    const int frame = (Grid->Width() - Grid->ClientWidth()) / 2;
    const TRect first = Grid->CellRect(Grid->FixedCols(), Grid->TopDataOffset());
    // Dark pixels of the sign box in its left half less those in its right half.
    auto leftHeavy = [&](const QImage& img) {
        int balance = 0;
        for (int y = first.Top; y < first.Bottom; ++y)
            for (int x = first.Left; x < first.Left + 18; ++x)
                if (qGray(img.pixel(frame + x, frame + y)) < 160) balance += x < first.Left + 9 ? 1 : -1;
        return balance;
    };
    const int ltr = leftHeavy(Grab(u"dbgrid_grouped_sign_ltr"_qs));
    Grid->SetBiDiMode(bdRightToLeft);
    Pump();
    const int rtl = leftHeavy(Grab(u"dbgrid_grouped_sign_rtl"_qs).mirrored(true, false));
    ASSERT_NE(ltr, 0) << "the sign is not symmetric";
    EXPECT_EQ(rtl, ltr) << "mirrored back, the sign reads as the left-to-right one";
}

// A group footer row's first cell takes in the row's line below it and draws the footer line
// there itself, under the level indent, and also when the footer has no indent: one line, level
// with the other columns' lines.
TEST_F(GroupedGrid, FooterRowLineRunsUnderTheFirstCell) {
    GroupBy({0});
    SumFooter();
    Grid->FooterParams()->SetHorzLineColor(clRed);
    ASSERT_TRUE(Grid->Options().Contains(dgRowLines));
    ASSERT_EQ(Rows(), u"East r1 r3 r5 f West r0 r2 r4 f"_qs);
    const int frame = (Grid->Width() - Grid->ClientWidth()) / 2;
    const int footerRow = Grid->TopDataOffset() + 4;
    struct Case {
        bool shift;
        int indent;
    } cases[] = {{false, 0}, {true, 18}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shift);
        G()->SetShiftFolldataGroupRow(c.shift);
        Pump();
        const QImage img = Grab(u"dbgrid_grouped_footer_line"_qs);
        const TRect cell = Grid->CellRect(Grid->IndicatorOffset(), footerRow);
        EXPECT_EQ(img.pixel(frame + cell.Left + c.indent + 5, frame + cell.Bottom) & 0xFFFFFF,
                  ColorToQColor(clRed).rgb() & 0xFFFFFF);
        EXPECT_NE(img.pixel(frame + cell.Left + c.indent + 5, frame + cell.Bottom - 1) & 0xFFFFFF,
                  ColorToQColor(clRed).rgb() & 0xFFFFFF);
    }
}

// Footer rows indent their first column in the grid's own layout only; a row panel places its
// cells freely and has no level indent in front of them.
TEST_F(GroupedGrid, FooterRowsOfARowPanelHaveNoLevelIndent) {
    GroupBy({0});
    SumFooter();
    for (bool panel : {false, true}) {
        SCOPED_TRACE(panel);
        Grid->RowPanel()->SetActive(panel);
        Pump();
        ASSERT_EQ(Rows(), u"East r1 r3 r5 f West r0 r2 r4 f"_qs);
        Grid->FooterIndents = 0;
        Grab(u"dbgrid_grouped_footer_row_panel"_qs);
        EXPECT_EQ(Grid->FooterIndents > 0, !panel);
    }
}

// In a row panel a group footer row places its cells as a record row places its columns, each
// showing its own footer item.
TEST_F(GroupedGrid, FooterRowOfARowPanelShowsEveryColumnsItem) {
    GroupBy({0});
    SumFooter();
    Grid->RowPanel()->SetActive(true);
    Pump();
    ASSERT_EQ(Rows(), u"East r1 r3 r5 f West r0 r2 r4 f"_qs);
    QStringList seen;
    Grid->OnDataGroupGetFooterParams = decltype(Grid->OnDataGroupGetFooterParams)::Callable(
        [&](TCustomDBGridEh*, TGroupDataTreeNodeEh* Node, TGridDataGroupFooterColumnItemEh* Item,
            TGroupFooterParamsEh* P) {
            if (Node->Parent() && Node->Parent()->DisplayValue() == u"East"_qs)
                seen << QStringLiteral("%1=%2").arg(Item->Index()).arg(P->Text());
        });
    Grab(u"dbgrid_grouped_footer_row_panel_cells"_qs);
    Grid->OnDataGroupGetFooterParams = nullptr;
    seen.removeDuplicates();
    seen.sort();
    // Every column of the panel, the count of Kind and the sum of Amount among them.
    EXPECT_EQ(seen.join(u','), u"0=,1=,2=3,3=13.5"_qs);
}

// A record whose values change without changing its group gets its row height recomputed.
TEST_F(GroupedGrid, EditedRecordTakesItsNewRowHeight) {
    Grid->OnGetRowHeight = TGetDBGridEhRowHeightEvent::Callable([this](TObject*, int& h) {
        if (Table->FieldByName(u"Amount"_qs)->AsFloat() > 100) h = 40;
    });
    GroupBy({0});
    ASSERT_EQ(Rows(), u"East r1 r3 r5 West r0 r2 r4"_qs);
    const int row = Grid->TopDataOffset() + 5; // r0
    const int plain = Grid->RowHeights(row);
    ASSERT_LT(plain, 40);
    Table->First();
    Table->Edit();
    Table->FieldByName(u"Amount"_qs)->SetAsFloat(500);
    Table->Post();
    Pump();
    ASSERT_EQ(Rows(), u"East r1 r3 r5 West r0 r2 r4"_qs);
    EXPECT_EQ(Grid->RowHeights(row), 40);
    EXPECT_EQ(Grid->RowHeights(row + 1), plain);
    ExpectConsistent();
}

// A posted edit that keeps its record in its groups asks the heights of its own row, its
// group's row and that group's footer row, not those of every row; the others keep theirs.
TEST_F(GroupedGrid, EditWithinAGroupMeasuresOnlyItsOwnRows) {
    SumFooter();
    GroupBy({0});
    ASSERT_EQ(Rows(), u"East r1 r3 r5 f West r0 r2 r4 f"_qs);
    const int top = Grid->TopDataOffset();
    std::vector<int> heights;
    for (int r = top; r < Grid->RowCount(); ++r)
        heights.push_back(Grid->RowHeights(r));
    for (double amount : {11.0, 12.5}) {
        SCOPED_TRACE(amount);
        ASSERT_TRUE(Table->Locate(u"City"_qs, u"Oslo"_qs, TLocateOptions()));
        Grid->HeightsAsked = 0;
        Table->Edit();
        Table->FieldByName(u"Amount"_qs)->SetAsFloat(amount);
        Table->Post();
        EXPECT_LT(Grid->HeightsAsked, Grid->RowCount() - top);
        Pump();
        ASSERT_EQ(Rows(), u"East r1 r3 r5 f West r0 r2 r4 f"_qs);
        for (int r = top; r < Grid->RowCount(); ++r)
            EXPECT_EQ(Grid->RowHeights(r), heights[size_t(r - top)]) << "row " << r;
        ExpectConsistent();
    }
}

// Switching grouping on or off changes what every row stands for: selected rows and a selected
// rectangle do not carry over, in either direction.
TEST_F(GroupedGrid, SwitchingGroupingClearsTheSelection) {
    Grid->SetOptions(Grid->Options() + TDBGridOptions{dgMultiSelect});
    G()->GroupLevels()->Add()->SetColumn(Col(0));
    G()->SetDefaultStateExpanded(true);
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        Table->First();
        Grid->SelectedRows()->SetCurrentRowSelected(true);
        Table->Next();
        Grid->SelectedRows()->SetCurrentRowSelected(true);
        ASSERT_EQ(Grid->SelectedRows()->Count(), 2);
        G()->SetActive(on);
        Pump();
        EXPECT_EQ(Grid->SelectedRows()->Count(), 0);
        EXPECT_EQ(Grid->Selection()->SelectionType(), gstNon);
        EXPECT_EQ(Rows().isEmpty(), false);
    }
}

// The tree tells the grid about a record whose values changed within its group; that row alone
// takes its new height, the others keep theirs.
TEST_F(GroupedGrid, ChangedRecordReportedByTheTreeResizesItsRow) {
    bool tall = false; // record r3 (Amount 7.5) asks for a tall row
    Grid->OnGetRowHeight = TGetDBGridEhRowHeightEvent::Callable([&](TObject*, int& h) {
        if (tall && Table->FieldByName(u"Amount"_qs)->AsFloat() == 7.5) h = 44;
    });
    GroupBy({0});
    ASSERT_EQ(Rows(), u"East r1 r3 r5 West r0 r2 r4"_qs);
    const int top = Grid->TopDataOffset();
    const int plain = Grid->RowHeights(top + 2); // r3
    ASSERT_LT(plain, 44);
    tall = true;
    Tree()->RecordChanged(3);
    EXPECT_EQ(Grid->RowHeights(top + 2), 44);
    EXPECT_EQ(Grid->RowHeights(top + 1), plain);
    EXPECT_EQ(Grid->RowHeights(top + 3), plain);
    Grid->OnGetRowHeight = nullptr;
}

} // namespace

TEST_F(GroupedGrid, RectangleOverGroupRowsCoversTheirRowsAndCopiesInRecordOrder) {
    Grid->SetOptions(Grid->Options() + TDBGridOptions{dgMultiSelect});
    GroupBy({2}); // Kind 1: records 0, 2, 3; Kind 2: records 1, 4, 5
    ASSERT_EQ(Rows(), QStringLiteral("1 r0 r2 r3 2 r1 r4 r5"));
    auto bookmarkOf = [&](int recNo) {
        Table->SetRecNo(recNo + 1);
        return Table->Bookmark();
    };
    // From the last record of the first group across the second group's row to its first record.
    const TBookmark anchor = bookmarkOf(3), shift = bookmarkOf(1);
    TDBGridEhSelection* sel = Grid->Selection();
    sel->Rect()->Select(1, anchor, false);
    sel->Rect()->Select(1, shift, true);
    ASSERT_EQ(sel->SelectionType(), gstRectangle);
    const int top = Grid->TopDataOffset(), io = Grid->IndicatorOffset();
    const TGridRect r = sel->SelectionToGridRect();
    EXPECT_EQ(r.Top, top + 3) << "the rows shown on screen, group row included, not the record numbers";
    EXPECT_EQ(r.Bottom, top + 5);
    EXPECT_EQ(r.Left, io + 1);
    EXPECT_EQ(r.Right, io + 1);
    ExpectConsistent();

    // The copy walks the records between the two corners in the data set's order.
    TMemoryStream out;
    ExportGridToStream<TDBGridEhExportAsText>(Grid, &out, false);
    const QByteArray text(static_cast<const char*>(out.Memory()), int(out.Size()));
    EXPECT_EQ(text, QByteArray("City\r\nKiev\r\nBergen\r\nKiev"));
}

TEST_F(GroupedGrid, GrandTotalFooterRowsTakeTheHeightsOfTheirOwnFonts) {
    GroupBy({0});
    TGridDataGroupFooterEh* small = SumFooter();
    TGridDataGroupFooterEh* large = SumFooter();
    large->ColumnItems()->Item(3)->Font()->SetSize(small->ColumnItems()->Item(3)->Font()->Size() * 2);
    Grid->SetFooterRowCount(1);
    Pump();
    Grid->RecalcDataRowCount();
    // The group footers take the first footer rows, the column footer the next one.
    const int first = Grid->RowCount();
    ASSERT_EQ(Grid->GetFullRowCount(), first + 3);
    EXPECT_EQ(Grid->RowHeights(first), small->AutoCalcHeight());
    EXPECT_EQ(Grid->RowHeights(first + 1), large->AutoCalcHeight());
    EXPECT_GT(large->AutoCalcHeight(), small->AutoCalcHeight());
    EXPECT_EQ(Grid->RowHeights(first + 2), Grid->RowHeights(Grid->TopDataOffset() + 1))
        << "as high as a record row";
}

namespace {

// A plain grid (no class of the tests' own) over integer, float and date keys: the build's
// reads of stored records must give what the fields and levels give through instant reading.
// The panel's boxes are found where they are painted, also when a right-to-left grid mirrors
// them: hot tracking, the filter button (which only closes a list open elsewhere), a box held as
// a button, and the insert place of a dropped title.
TEST_F(GroupedGrid, PanelBoxesAnswerWhereTheyArePaintedInBothDirections) {
    for (TBiDiMode mode : {bdLeftToRight, bdRightToLeft}) {
        const bool rtl = mode == bdRightToLeft;
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        Grid->SetBiDiMode(mode);
        G()->GroupLevels()->Clear();
        for (int i = 0; i < 4; ++i)
            Col(i)->SetVisible(true);
        G()->SetGroupPanelVisible(true);
        Grid->STFilter()->SetVisible(true);
        Grid->STFilter()->SetLocation(stflInTitleFilterEh);
        GroupBy({0, 1});
        Col(1)->Title()->SetTitleButton(true);
        const int cw = Grid->ClientWidth();
        auto shown = [&](int level) {
            TRect b = G()->ActiveGroupLevels(level)->GroupPanelRect();
            b.Offset(0, G()->Top());
            return rtl ? TRect(cw - b.Right, b.Top, cw - b.Left, b.Bottom) : b;
        };
        const int bw = Col(0)->GetFilterButtonAreaWidth();
        ASSERT_GT(bw, 0);
        // The caption end of a box and the middle of its filter button, on the screen.
        auto caption = [&](int level) {
            const TRect b = shown(level);
            return TPoint{rtl ? b.Right - 6 : b.Left + 6, (b.Top + b.Bottom) / 2};
        };
        auto button = [&](int level) {
            const TRect b = shown(level);
            return TPoint{rtl ? b.Left + 1 + bw / 2 : b.Right - 1 - bw / 2, (b.Top + b.Bottom) / 2};
        };

        Grid->Move(caption(1).X, caption(1).Y);
        EXPECT_EQ(G()->HotTrackGroupLevelIdx(), 1);
        Grid->Move(caption(0).X, caption(0).Y);
        EXPECT_EQ(G()->HotTrackGroupLevelIdx(), 0);

        Grid->Click(button(0).X, button(0).Y);
        ASSERT_TRUE(Grid->InTitleFilterListboxVisible());
        EXPECT_EQ(Grid->InTitleFilterListboxGroupLevel(), G()->ActiveGroupLevels(0));
        EXPECT_TRUE(Grid->TrackingStateRect().Contains(button(0)));
        // The other box's button while the list is open: the list closes, none opens, and the
        // closing forgets the pressed button.
        Grid->Click(button(1).X, button(1).Y);
        EXPECT_FALSE(Grid->InTitleFilterListboxVisible());
        EXPECT_EQ(Grid->TrackingStateRect(), TRect());
        EXPECT_EQ(G()->ActiveGroupLevelsCount(), 2);

        // The City box is a button: a click toggles that level only.
        Grid->Click(caption(1).X, caption(1).Y);
        EXPECT_EQ(G()->ActiveGroupLevels(1)->SortOrder(), soDescEh);
        EXPECT_EQ(G()->ActiveGroupLevels(0)->SortOrder(), soAscEh);

        // A title dropped at the panel's start (the right edge right to left) becomes the first
        // level, at its far end the last.
        Grid->DropTitle(2, rtl ? cw - 3 : 3);
        Grid->DropTitle(3, rtl ? 3 : cw - 3);
        Pump();
        ASSERT_EQ(G()->ActiveGroupLevelsCount(), 4);
        EXPECT_EQ(G()->ActiveGroupLevels(0)->Column(), Col(2));
        EXPECT_EQ(G()->ActiveGroupLevels(3)->Column(), Col(3));
        ExpectConsistent();
    }
}

// A box held as a button and then dragged ends the button's tracking: after the drop no mouse
// tracking is left behind.
TEST_F(GroupedGrid, HeldBoxDraggedLeavesNoTracking) {
    G()->SetGroupPanelVisible(true);
    GroupBy({0, 1});
    Col(0)->Title()->SetTitleButton(true);
    TRect b0 = G()->ActiveGroupLevels(0)->GroupPanelRect();
    b0.Offset(0, G()->Top());
    const TRect b1 = G()->ActiveGroupLevels(1)->GroupPanelRect();
    const int y = (b0.Top + b0.Bottom) / 2;
    Grid->Press(b0.Left + 6, y);
    ASSERT_EQ(Grid->GridEhState(), dgsGroupPanelTitleDown);
    ASSERT_TRUE(Grid->Tracking());
    Grid->Move(b0.Left + 12, y, TShiftState{ssLeft});
    EXPECT_EQ(Grid->GridEhState(), dgsGroupPanelTitleMoving);
    EXPECT_FALSE(Grid->Tracking());
    Grid->Release(b1.Right + 20, y);
    EXPECT_EQ(Grid->GridEhState(), dgsNormal);
    EXPECT_FALSE(Grid->Tracking());
    EXPECT_FALSE(Grid->MouseCapture());
    ASSERT_EQ(G()->ActiveGroupLevelsCount(), 2);
    EXPECT_EQ(G()->ActiveGroupLevels(1)->Column(), Col(0)) << "the drop moved the level";
    ExpectConsistent();
}

// The context menu of a group footer cell is the aggregate menu, from the mouse at the mouse and
// from the keyboard at the centre of the current cell, and no other menu follows it; a title
// shows its own menu.
TEST_F(GroupedGrid, ContextMenusOfFooterCellsAndTitles) {
    GroupBy({0});
    TGridDataGroupFooterEh* f = SumFooter();
    f->ColumnItems()->Item(3)->SetRunTimeCustomizable(true);
    Pump();
    int footerIdx = -1;
    for (int i = 0; i < Tree()->FlatVisibleCount() && footerIdx < 0; ++i)
        if (Tree()->GetFlatVisibleItem(i)->NodeType() == dntDataGroupFooterEh) footerIdx = i;
    ASSERT_GE(footerIdx, 0);
    const int gridCol = Grid->IndicatorOffset() + 3; // Amount
    const TRect cell = Grid->CellRect(gridCol, footerIdx + Grid->TopDataOffset());
    const TPoint centre{(cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2};

    // The column has a menu of its own, which pops up by itself.
    auto* columnMenu = new TPopupMenu(Form);
    columnMenu->Items()->Add(new TMenuItem(columnMenu));
    ASSERT_TRUE(columnMenu->AutoPopup());
    Col(3)->SetPopupMenu(columnMenu);

    TPopupMenu* shownMenu = nullptr;
    TPoint at{-100, -100};
    int shown = 0;
    SetPopupMenuHook([&](TPopupMenu* m, int x, int y) -> TMenuItem* {
        shownMenu = m;
        at = TPoint{x, y};
        ++shown;
        return nullptr;
    });
    const auto unhook = qScopeGuard([] { SetPopupMenuHook(nullptr); });
    auto captions = [&] {
        QStringList c;
        for (int i = 0; shownMenu && i < shownMenu->Items()->Count(); ++i)
            c << shownMenu->Items()->Items(i)->Caption();
        return c.join(u',');
    };

    Grid->Popup(TPoint{centre.X - 7, centre.Y + 2});
    EXPECT_EQ(captions(), u"Sum,Max,Min,Count,Average,(Empty)"_qs);
    EXPECT_EQ(at, Grid->ClientToScreen(TPoint{centre.X - 7, centre.Y + 2}));
    EXPECT_EQ(shown, 1) << "the column's own menu does not follow the aggregate menu";

    // The menu key: the current cell, wherever the mouse is.
    shownMenu = nullptr;
    SelectRow(footerIdx);
    Grid->SetCol(gridCol);
    Grid->Popup(TPoint{-1, -1});
    EXPECT_EQ(captions(), u"Sum,Max,Min,Count,Average,(Empty)"_qs);
    EXPECT_EQ(at, Grid->ClientToScreen(centre));

    // An item the user may not change has no aggregate menu: the column's own shows; a title
    // has its own too.
    f->ColumnItems()->Item(3)->SetRunTimeCustomizable(false);
    shownMenu = nullptr;
    Grid->Popup(centre);
    EXPECT_EQ(shownMenu, columnMenu);
    auto* titleMenu = new TPopupMenu(Form);
    titleMenu->Items()->Add(new TMenuItem(titleMenu));
    Col(3)->Title()->SetPopupMenu(titleMenu);
    const TRect title = Grid->CellRect(gridCol, 0);
    Grid->Popup(TPoint{title.Left + 3, title.Top + 3});
    EXPECT_EQ(shownMenu, titleMenu);
    EXPECT_EQ(titleMenu->PopupComponent(), Grid);
}

// Stepping down from the last record of the last group starts a record in that group, keyed one
// row past the current one; an insert the data set refuses leaves no key for the next record.
TEST_F(GroupedGrid, SteppingPastTheLastRecordInsertsIntoItsGroup) {
    GroupBy({0});
    ASSERT_EQ(Rows(), u"East r1 r3 r5 West r0 r2 r4"_qs);
    const int last = Tree()->FlatVisibleCount() - 1;
    SelectRow(last);
    EXPECT_EQ(Grid->GroupDataMoveBy(1, false), 0);
    EXPECT_EQ(Table->State(), dsBrowse) << "without AppendAtEnd nothing starts";
    EXPECT_EQ(Grid->GroupDataMoveBy(1, true), 0);
    ASSERT_EQ(Table->State(), dsInsert);
    // The new row took its group's key, which is used up.
    EXPECT_EQ(Table->FieldByName(u"Region"_qs)->AsString(), u"West"_qs);
    EXPECT_TRUE(G()->InsertingKeyValue().IsEmpty());
    Table->FieldByName(u"Amount"_qs)->SetAsFloat(3);
    Table->Post();
    Pump();
    EXPECT_EQ(Table->FieldByName(u"Region"_qs)->AsString(), u"West"_qs);
    EXPECT_EQ(Tree()->Root()->GetDataItem(1)->Count(), 4);
    ExpectConsistent();

    Table->BeforeInsert =
        TDataSetNotifyEvent::Callable([](TDataSet*) { throw Exception(u"refused"_qs); }, Form);
    SelectRow(Tree()->FlatVisibleCount() - 1);
    EXPECT_THROW(Grid->GroupDataMoveBy(1, true), Exception);
    EXPECT_TRUE(G()->InsertingKeyValue().IsEmpty());
    EXPECT_EQ(Table->State(), dsBrowse);
    Table->BeforeInsert = TDataSetNotifyEvent();
    ExpectConsistent();
}

// A whole-view change closes the row detail panel and brings the current row to the table's
// cursor, unless the grid itself is moving that cursor.
TEST_F(GroupedGrid, WholeViewChangeFollowsTheCursorUnlessTheGridMovesIt) {
    GroupBy({0});
    Grid->RowDetailPanel()->SetActive(true);
    Grid->SelectGroupNode(Tree()->GetNodeByRecordViewNo(1), true); // East, Kiev
    Grid->RowDetailPanel()->SetVisible(true);
    ASSERT_TRUE(Grid->RowDetailPanel()->Visible());
    Grid->MTViewDataEvent(-1, mtViewDataChangedEh, -1);
    EXPECT_FALSE(Grid->RowDetailPanel()->Visible());

    for (bool gridMoves : {true, false}) {
        SCOPED_TRACE(gridMoves ? "the grid moves the cursor" : "the cursor moved elsewhere");
        SelectRow(0); // the East group row
        const int row = Grid->Row();
        Grid->SetInternalUpdating(true);
        Table->Last(); // view row 5 (East, Minsk)
        Grid->SetInternalUpdating(gridMoves);
        Grid->MTViewDataEvent(-1, mtViewDataChangedEh, -1);
        Grid->SetInternalUpdating(false);
        EXPECT_EQ(Rows(), u"East r1 r3 r5 West r0 r2 r4"_qs);
        if (gridMoves) {
            EXPECT_EQ(Grid->Row(), row);
            EXPECT_EQ(Cur(), Tree()->GetFlatVisibleItem(0));
        } else {
            ASSERT_NE(Cur(), nullptr);
            EXPECT_EQ(Cur()->DataSetRecordViewNo(), 5);
            EXPECT_EQ(Grid->Row(), 3 + Grid->TopDataOffset());
        }
        ExpectConsistent();
    }
}

// Selecting a far node scrolls to it unless showing the current cell is locked.
TEST_F(GroupedGrid, SelectingANodeScrollsUnlessShowingIsLocked) {
    Table->DisableControls();
    for (int i = 0; i < 40; ++i)
        Row(u"North"_qs, u"Turku"_qs, i, double(i));
    Table->EnableControls();
    GroupBy({0});
    SelectRow(0);
    const int top = Grid->TopRow();
    const int last = Tree()->FlatVisibleCount() - 1;
    Grid->LockAutoShow(true);
    SelectRow(last);
    EXPECT_EQ(Grid->TopRow(), top);
    EXPECT_EQ(Cur(), Tree()->GetFlatVisibleItem(last));
    Grid->LockAutoShow(false);
    SelectRow(0);
    SelectRow(last);
    EXPECT_GT(Grid->TopRow(), top);
}

// Esc on a group row cancels a sizing or moving mouse, not a selecting one.
TEST_F(GroupedGrid, EscOnAGroupRowCancelsOnlySizingAndMoving) {
    GroupBy({0});
    SelectRow(0);
    const struct {
        TGridState State;
        TGridState After;
    } cases[] = {{gsSelecting, gsSelecting},
                 {gsColSizing, gsNormal},
                 {gsRowSizing, gsNormal},
                 {gsColMoving, gsNormal}};
    for (const auto& c : cases) {
        Grid->ForceGridState(c.State);
        Grid->Key(VK_ESCAPE);
        EXPECT_EQ(Grid->GridState(), c.After) << int(c.State);
        Grid->ForceGridState(gsNormal);
    }
}

struct PlainGroupedGrid : DBGridFormFixture<TDBGridEh> {
    void SetUp() override {
        DBGridFormFixture::SetUp();
        Table = Create<TMemTableEh>(Form);
        Table->FieldDefs()->Add(QStringLiteral("Kind"), ftInteger);
        Table->FieldDefs()->Add(QStringLiteral("Price"), ftFloat);
        Table->FieldDefs()->Add(QStringLiteral("Day"), ftDate);
        Table->FieldDefs()->Add(QStringLiteral("At"), ftDateTime);
        Table->CreateDataSet();
        Table->DisableControls();
        const double prices[] = {0.1, 0.2, 0.3, 1e16, 1.0, -1e16, 0.7, 2.5};
        for (int i = 0; i < 40; ++i) {
            const Variant kind = i % 7 == 3 ? Null() : Variant(i % 3 - 1);
            const Variant price = i % 9 == 4 ? Null() : Variant(prices[i % 8] * (i + 1));
            const Variant day = i % 11 == 5 ? Null() : Variant(TDateTime(45000 + i % 4));
            AppendRow(Table, {kind, price, day, Variant(TDateTime(45000.25 + (i % 5) * 0.5))});
        }
        Table->EnableControls();
        Table->First();
        for (const char* f : {"Kind", "Price", "Day", "At"})
            Grid->Columns()->Add()->SetFieldName(QString::fromLatin1(f));
        Source->SetDataSet(Table);
        Grid->SetDataSource(Source);
        TDBGridEhDataGroupsEh* g = Grid->DataGrouping();
        for (int c : {0, 2, 3})
            g->GroupLevels()->Add()->SetColumn(Grid->Columns()->Columns(c));
        TGridDataGroupFooterEh* footer = g->Footers()->Add();
        footer->ColumnItems()->Item(1)->SetValueType(gfvSumEh);
        footer->ColumnItems()->Item(0)->SetValueType(gfvCountEh);
        footer->ColumnItems()->Item(2)->SetValueType(gfvMaxEh);
        footer->ColumnItems()->Item(3)->SetValueType(gfvAvgEh);
        footer->SetVisible(true);
        g->SetDefaultStateExpanded(true);
        g->SetActive(true);
        Pump();
    }

    // A handler that changes nothing on every field: builds then read every value through it.
    void ValidateEveryField(TDataSet* Data) {
        for (int f = 0; f < Data->FieldCount(); ++f)
            Data->Fields()->Fields(f)->OnValidate =
                decltype(Data->Fields()->Fields(f)->OnValidate)::Callable([](TField*) {}, Form);
    }
    static void ExpectConsistent(TGridGroupDataTreeEh* Tree) {
        String problem;
        EXPECT_TRUE(Tree->CheckConsistency(&problem)) << problem.toStdString();
    }

    String Snapshot() { return TreeSnapshot(Grid->DataGrouping()->GroupDataTree()); }
};

} // namespace

TEST_F(PlainGroupedGrid, StoredReadsGiveWhatTheFieldsGive) {
    TGridGroupDataTreeEh* tree = Grid->DataGrouping()->GroupDataTree();
    IMemTableEh* mt = dynamic_cast<IMemTableEh*>(Table);
    ASSERT_NE(mt, nullptr);
    tree->RebuildDataTreeEx(mt);
    const String direct = Snapshot();
    ASSERT_FALSE(direct.isEmpty());
    // The grid's sum list keeps a scroll handler on the table: builds read the same.
    Grid->SumList()->SetActive(true);
    tree->RebuildDataTreeEx(mt);
    EXPECT_EQ(Snapshot().toStdString(), direct.toStdString());
    // Handlers that change nothing send every read through instant reading and the fields.
    for (int c : {0, 2, 3})
        Grid->Columns()->Columns(c)->OnGroupGetKeyValue =
            decltype(Grid->Columns()->Columns(c)->OnGroupGetKeyValue)::Callable(
                [](TCustomDBGridEh*, TColumnEh*, Variant&) {}, Form);
    ValidateEveryField(Table);
    tree->RebuildDataTreeEx(mt);
    EXPECT_EQ(Snapshot().toStdString(), direct.toStdString());
    ExpectConsistent(tree);
}

// Text keys read straight from the stored records are what the fields give: the same groups,
// keys (type and value), texts and records as when every read goes through the field.
TEST_F(PlainGroupedGrid, TextKeysReadFromTheStoreAreWhatTheFieldGives) {
    auto* table = Create<TMemTableEh>(Form);
    table->FieldDefs()->Add(QStringLiteral("Name"), ftWideString, 8);
    table->FieldDefs()->Add(QStringLiteral("Code"), ftString, 8);
    table->FieldDefs()->Add(QStringLiteral("Kind"), ftInteger);
    table->CreateDataSet();
    table->DisableControls();
    const Variant names[] = {u"West"_qs, QString::fromUtf8("Минск"),         Null(),   u"west"_qs,
                             u"a b"_qs,  QString::fromUtf8("\u00e9t\u00e9"), String(), u"12345678"_qs};
    for (int i = 0; i < 40; ++i)
        AppendRow(table, {names[i % 8], names[(i + 3) % 8], Variant(i % 3)});
    table->EnableControls();
    table->First();
    Source->SetDataSet(table);
    TDBGridEhDataGroupsEh* g = Grid->DataGrouping();
    g->GroupLevels()->Clear();
    Grid->Columns()->Clear();
    for (const char* f : {"Name", "Code", "Kind"})
        Grid->Columns()->Add()->SetFieldName(QString::fromLatin1(f));
    for (int c : {0, 1, 2})
        g->GroupLevels()->Add()->SetColumn(Grid->Columns()->Columns(c));
    g->Footers()->Clear();
    ASSERT_TRUE(g->IsGroupingWorks());
    TGridGroupDataTreeEh* tree = g->GroupDataTree();
    IMemTableEh* mt = dynamic_cast<IMemTableEh*>(table);
    tree->RebuildDataTree(mt);
    const String direct = Snapshot();
    ASSERT_TRUE(direct.contains(QString::fromUtf8("'Минск'"))) << direct.toStdString();
    ValidateEveryField(table);
    tree->RebuildDataTree(mt);
    EXPECT_EQ(Snapshot().toStdString(), direct.toStdString());
    ExpectConsistent(tree);
}

// A day is grouped under every kind: while the text is the key's alone, one text serves each
// day; a field text handler that shows another field makes each group's text its own.
TEST_F(PlainGroupedGrid, GroupTextsComeFromTheirOwnFirstRecords) {
    TGridGroupDataTreeEh* tree = Grid->DataGrouping()->GroupDataTree();
    IMemTableEh* mt = dynamic_cast<IMemTableEh*>(Table);
    ASSERT_NE(mt, nullptr);
    TField* day = Table->FieldByName(QStringLiteral("Day"));
    auto dayGroups = [&] {
        std::vector<TGroupDataTreeNodeEh*> out;
        for (TBaseTreeNodeEh* b = tree->GetFirst(); b; b = tree->GetNext(b)) {
            auto* n = static_cast<TGroupDataTreeNodeEh*>(b);
            if (n->NodeType() == dntDataGroupEh && n->Level() == 2) out.push_back(n);
        }
        return out;
    };
    for (const char* format : {"", "yyyy-mm-dd ddd"}) {
        static_cast<TDateTimeField*>(day)->SetDisplayFormat(QString::fromLatin1(format));
        tree->RebuildDataTree(mt); // new groups, new texts
        for (TGroupDataTreeNodeEh* g : dayGroups()) {
            mt->InstantReadEnter(g->DataSetRecordViewNo());
            const String expected = day->DisplayText();
            mt->InstantReadLeave();
            EXPECT_EQ(g->DisplayValue().toStdString(), expected.toStdString()) << format;
        }
    }
    day->OnGetText = TFieldGetTextEvent::Callable([](TField* Sender, String& Text, bool) {
        Text = Sender->DataSet()->FieldByName(QStringLiteral("Kind"))->AsString() + QStringLiteral("|") +
               Sender->AsString();
    });
    tree->RebuildDataTree(mt); // new groups, new texts
    const std::vector<TGroupDataTreeNodeEh*> groups = dayGroups();
    ASSERT_GT(groups.size(), 4u);
    for (TGroupDataTreeNodeEh* g : groups)
        EXPECT_TRUE(g->DisplayValue().startsWith(VarToStr(g->Parent()->KeyValue()) + QStringLiteral("|")))
            << g->DisplayValue().toStdString();
    day->OnGetText = nullptr;
}

// Prices grouped under every kind: each price group's text is the one its own first record
// shows, whether the prices are whole numbers of a narrow or a wide span, fractions, or
// zeros of both signs.
TEST_F(PlainGroupedGrid, NumberGroupTextsUnderEveryParentAreTheirFirstRecords) {
    TDBGridEhDataGroupsEh* g = Grid->DataGrouping();
    TGridGroupDataTreeEh* tree = g->GroupDataTree();
    IMemTableEh* mt = dynamic_cast<IMemTableEh*>(Table);
    ASSERT_NE(mt, nullptr);
    g->GroupLevels()->Clear();
    for (int c : {0, 1})
        g->GroupLevels()->Add()->SetColumn(Grid->Columns()->Columns(c));
    TField* price = Table->FieldByName(QStringLiteral("Price"));
    struct Case {
        const char* Name;
        std::function<Variant(int)> Price;
    };
    const Case cases[] = {
        {"narrow whole numbers", [](int i) { return Variant(double(i % 5 - 2)); }},
        {"wide whole numbers", [](int i) { return Variant(double(i % 3 - 1) * 1e6 + i % 2); }},
        {"fractions", [](int i) { return i % 6 == 1 ? Variant(Null()) : Variant(0.25 * (i % 4) - 0.5); }},
        {"zeros of both signs", [](int i) { return Variant(i % 4 == 2 ? 3.0 : (i % 3 ? 0.0 : -0.0)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Table->DisableControls();
        Table->First();
        for (int i = 0; !Table->Eof(); ++i, Table->Next()) {
            Table->Edit();
            price->SetValue(c.Price(i));
            Table->Post();
        }
        Table->EnableControls();
        tree->RebuildDataTree(mt);
        int checked = 0;
        for (TBaseTreeNodeEh* b = tree->GetFirst(); b; b = tree->GetNext(b)) {
            auto* n = static_cast<TGroupDataTreeNodeEh*>(b);
            if (n->NodeType() != dntDataGroupEh || n->Level() != 2) continue;
            mt->InstantReadEnter(n->DataSetRecordViewNo());
            const String expected = price->DisplayText();
            mt->InstantReadLeave();
            EXPECT_EQ(n->DisplayValue().toStdString(), expected.toStdString());
            ++checked;
        }
        EXPECT_GT(checked, 6);
    }
}

// A group keeps the text its own build gave it, however late it is first read: a rebuild that
// keeps the groups leaves their texts, a build with new groups makes new ones.
TEST_F(PlainGroupedGrid, GroupTextsAreThoseOfTheBuildThatMadeTheGroups) {
    TDBGridEhDataGroupsEh* g = Grid->DataGrouping();
    TGridGroupDataTreeEh* tree = g->GroupDataTree();
    IMemTableEh* mt = dynamic_cast<IMemTableEh*>(Table);
    ASSERT_NE(mt, nullptr);
    auto* day = static_cast<TDateTimeField*>(Table->FieldByName(QStringLiteral("Day")));
    auto dayTexts = [&] {
        QStringList out;
        for (TBaseTreeNodeEh* b = tree->GetFirst(); b; b = tree->GetNext(b)) {
            auto* n = static_cast<TGroupDataTreeNodeEh*>(b);
            if (n->NodeType() == dntDataGroupEh && n->Level() == 2 && !n->KeyValue().IsNull())
                out << n->DisplayValue();
        }
        return out;
    };
    auto allLike = [](const QStringList& texts, const QString& pattern) {
        const QRegularExpression re(QRegularExpression::anchoredPattern(pattern));
        for (const QString& t : texts)
            if (!re.match(t).hasMatch()) return false;
        return texts.size() > 4;
    };
    g->SetDefaultStateExpanded(false);
    tree->RebuildDataTree(mt); // new groups, none of whose texts has been read
    day->SetDisplayFormat(QStringLiteral("yyyy-mm-dd"));
    tree->RebuildDataTreeEx(mt); // keeps the groups
    const QStringList kept = dayTexts();
    EXPECT_TRUE(allLike(kept, u"\\d+/\\d+/2023"_qs)) << kept.join(u'|').toStdString();
    tree->RebuildDataTree(mt); // new groups
    const QStringList made = dayTexts();
    EXPECT_TRUE(allLike(made, u"2023-\\d\\d-\\d\\d"_qs)) << made.join(u'|').toStdString();
}

// A collapsed tree's day groups may be read long after their build: each still shows the
// text its build's column showed for its first record, whatever changed since (formats,
// settings, the records themselves), with the day's format set on the field, on the column,
// or left to the settings, and on a column that shows its dates through a key list.
TEST_F(PlainGroupedGrid, DayGroupTextsReadLateAreThoseOfTheirBuild) {
    TDBGridEhDataGroupsEh* g = Grid->DataGrouping();
    TGridGroupDataTreeEh* tree = g->GroupDataTree();
    IMemTableEh* mt = dynamic_cast<IMemTableEh*>(Table);
    ASSERT_NE(mt, nullptr);
    auto* day = static_cast<TDateTimeField*>(Table->FieldByName(QStringLiteral("Day")));
    TColumnEh* column = Grid->Columns()->Columns(2);
    const TFormatSettings settings = FormatSettings();
    const auto restore = qScopeGuard([&] {
        SetFormatSettings(settings);
        day->SetDisplayFormat(String());
        column->SetDisplayFormat(String());
        column->KeyList()->Clear();
        column->PickList()->Clear();
    });
    using DayTexts = std::map<std::pair<String, double>, String>; // (kind, day) -> text
    struct Case {
        const char* Name;
        const char* FieldFormat;
        const char* ColumnFormat;
        bool KeyList;
    } cases[] = {{"the settings' short date", "", "", false},
                 {"the field's format", "dddd d mmmm yyyy", "", false},
                 {"the column's format", "yy/m/d", "dd.mm.yyyy", false},
                 {"a key list", "", "", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        SetFormatSettings(settings);
        day->SetDisplayFormat(QString::fromLatin1(c.FieldFormat));
        column->SetDisplayFormat(QString::fromLatin1(c.ColumnFormat));
        column->KeyList()->Clear();
        column->PickList()->Clear();
        if (c.KeyList) {
            column->KeyList()->Add(DateToStr(45001));
            column->PickList()->Add(QStringLiteral("Second"));
        }
        g->SetDefaultStateExpanded(false);
        tree->RebuildDataTree(mt); // new groups, none of whose texts has been read
        // What the column shows for each group's first record, read from the table.
        DayTexts expected;
        for (TBaseTreeNodeEh* b = tree->GetFirst(); b; b = tree->GetNext(b)) {
            auto* n = static_cast<TGroupDataTreeNodeEh*>(b);
            if (n->NodeType() != dntDataGroupEh || n->Level() != 2 || n->KeyValue().IsNull()) continue;
            mt->InstantReadEnter(n->DataSetRecordViewNo());
            expected[{VarToStr(n->Parent()->KeyValue()), n->KeyValue().AsDouble()}] = column->DisplayText();
            mt->InstantReadLeave();
        }
        ASSERT_GT(expected.size(), 4u);
        const auto second = [](const auto& e) { return e.second == u"Second"_qs; };
        EXPECT_EQ(std::any_of(expected.begin(), expected.end(), second), c.KeyList);
        // Everything a text could be made from changes before the first read.
        TFormatSettings other = settings;
        other.ShortDateFormat = QStringLiteral("d-m-yy");
        other.DateSeparator = u'-';
        SetFormatSettings(other);
        day->SetDisplayFormat(QStringLiteral("mm yyyy"));
        column->SetDisplayFormat(QStringLiteral("m.d"));
        column->PickList()->Clear();
        Table->First();
        for (int i = 0; i < 6; ++i, Table->Next()) {
            Table->Edit();
            day->SetAsDateTime(45002 + i % 2);
            Table->Post();
        }
        int read = 0;
        for (TBaseTreeNodeEh* b = tree->GetFirst(); b; b = tree->GetNext(b)) {
            auto* n = static_cast<TGroupDataTreeNodeEh*>(b);
            if (n->NodeType() != dntDataGroupEh || n->Level() != 2 || n->KeyValue().IsNull()) continue;
            const auto it = expected.find({VarToStr(n->Parent()->KeyValue()), n->KeyValue().AsDouble()});
            if (it == expected.end()) continue; // a group the edits made, in today's settings
            EXPECT_EQ(n->DisplayValue().toStdString(), it->second.toStdString());
            ++read;
        }
        EXPECT_GT(read, 4);
        ExpectConsistent(tree);
    }
}

// Grouping switched off frees every node but the root, and the next build takes the same
// memory again: the trees built after that, and after edits in them, are the same as before.
TEST_F(PlainGroupedGrid, RebuildsInReusedNodeMemory) {
    TDBGridEhDataGroupsEh* g = Grid->DataGrouping();
    TGridGroupDataTreeEh* tree = g->GroupDataTree();
    const String first = Snapshot();
    ASSERT_FALSE(first.isEmpty());
    for (int round = 0; round < 2; ++round) {
        g->SetActive(false);
        g->SetActive(true);
        Pump();
        EXPECT_EQ(Snapshot().toStdString(), first.toStdString()) << round;
    }
    // Nodes made, moved and freed one by one among those of the reused memory.
    Table->First();
    Table->Edit();
    Table->FieldByName(QStringLiteral("Kind"))->SetValue(Variant(7));
    Table->Post();
    Table->Append();
    Table->FieldByName(QStringLiteral("Kind"))->SetValue(Variant(8));
    Table->FieldByName(QStringLiteral("Day"))->SetValue(Variant(TDateTime(45100)));
    Table->Post();
    Table->Last();
    Table->Delete();
    Table->First();
    Table->Edit();
    Table->FieldByName(QStringLiteral("Kind"))->SetValue(Variant(-1));
    Table->Post();
    String problem;
    EXPECT_TRUE(tree->CheckConsistency(&problem)) << problem.toStdString();
    g->SetActive(false);
    g->SetActive(true);
    Pump();
    const String again = Snapshot();
    EXPECT_TRUE(tree->CheckConsistency(&problem)) << problem.toStdString();
    // A tree built the first time over the same rows (a new grid) is the same.
    auto* other = Create<TDBGridEh>(Form);
    other->SetParent(Form);
    for (const char* f : {"Kind", "Price", "Day", "At"})
        other->Columns()->Add()->SetFieldName(QString::fromLatin1(f));
    other->SetDataSource(Source);
    TDBGridEhDataGroupsEh* og = other->DataGrouping();
    for (int c : {0, 2, 3})
        og->GroupLevels()->Add()->SetColumn(other->Columns()->Columns(c));
    TGridDataGroupFooterEh* footer = og->Footers()->Add();
    footer->ColumnItems()->Item(1)->SetValueType(gfvSumEh);
    footer->ColumnItems()->Item(0)->SetValueType(gfvCountEh);
    footer->ColumnItems()->Item(2)->SetValueType(gfvMaxEh);
    footer->ColumnItems()->Item(3)->SetValueType(gfvAvgEh);
    footer->SetVisible(true);
    og->SetDefaultStateExpanded(true);
    og->SetActive(true);
    Pump();
    std::swap(Grid, other);
    const String fresh = Snapshot();
    std::swap(Grid, other);
    EXPECT_EQ(again.toStdString(), fresh.toStdString());
    other->Free();
    Pump();
    EXPECT_EQ(Snapshot().toStdString(), again.toStdString());
}

namespace {

// A group footer row is as high as its tallest item font needs, inside the tree as in the grand
// totals; the grid's footer font does not count while the items have fonts of their own.
TEST_F(GroupedGrid, GroupFooterRowsTakeTheirTallestItemFont) {
    GroupBy({0});
    TGridDataGroupFooterEh* f = SumFooter();
    TGridDataGroupFooterColumnItemsEh* items = f->ColumnItems();
    const int size = Grid->FooterFont()->Size();
    // The footer rows' heights, inside the tree and of the grand total row.
    auto heights = [&] {
        Grid->UpdateAllDataRowHeights();
        Pump();
        std::vector<int> h;
        for (int i = 0; i < Tree()->FlatVisibleCount(); ++i)
            if (Tree()->GetFlatVisibleItem(i)->NodeType() == dntDataGroupFooterEh)
                h.push_back(Grid->RowHeights(i + Grid->TopDataOffset()));
        h.push_back(f->AutoCalcHeight());
        return h;
    };
    // Measured as the grid's own footer font of the item's size would make them.
    Grid->FooterFont()->SetSize(size * 2);
    const std::vector<int> byFooterFont = heights();
    ASSERT_EQ(byFooterFont.size(), 3u);
    Grid->FooterFont()->SetSize(size * 4);
    const std::vector<int> byLargeFooterFont = heights();
    ASSERT_GT(byLargeFooterFont[0], byFooterFont[0]);

    // The items with fonts of their own, the tallest the size above: the large footer font no
    // longer counts.
    for (int i = 0; i < items->Count(); ++i) {
        items->Item(i)->Font()->Assign(Grid->FooterFont());
        items->Item(i)->Font()->SetSize(size);
        items->Item(i)->SetParentFont(false);
    }
    items->Item(3)->Font()->SetSize(size * 2);
    EXPECT_EQ(heights(), byFooterFont);
}

// A held box of the grouping panel shows released while the mouse is off it, and a release
// there does not toggle the order; back on the box it shows down again.
TEST_F(GroupedGrid, HeldPanelBoxShowsReleasedOffTheBox) {
    G()->SetGroupPanelVisible(true);
    GroupBy({0});
    Col(0)->Title()->SetTitleButton(true);
    TRect b = G()->ActiveGroupLevels(0)->GroupPanelRect();
    b.Offset(0, G()->Top());
    const int y = (b.Top + b.Bottom) / 2;
    Grid->Press(b.Right - 2, y);
    ASSERT_EQ(Grid->GridEhState(), dgsGroupPanelTitleDown);
    EXPECT_TRUE(Grid->ShownPressed());
    Grid->Move(b.Right + 1, y, TShiftState{ssLeft}); // off the box, not yet a drag
    ASSERT_EQ(Grid->GridEhState(), dgsGroupPanelTitleDown);
    EXPECT_FALSE(Grid->ShownPressed());
    Grid->Move(b.Right - 1, y, TShiftState{ssLeft});
    EXPECT_TRUE(Grid->ShownPressed());
    Grid->Move(b.Right + 1, y, TShiftState{ssLeft});
    Grid->Release(b.Right + 1, y);
    EXPECT_EQ(G()->ActiveGroupLevels(0)->SortOrder(), soAscEh);
    EXPECT_FALSE(Grid->ShownPressed());
    EXPECT_FALSE(Grid->Tracking());
    Grid->Press(b.Right - 2, y);
    Grid->Release(b.Right - 2, y);
    EXPECT_EQ(G()->ActiveGroupLevels(0)->SortOrder(), soDescEh);
}

// A title held as a button stays a button when columns may not move: dragged into the panel
// it does not group.
TEST_F(GroupedGrid, TitleButtonDoesNotGroupWithoutColumnMoving) {
    G()->SetGroupPanelVisible(true);
    GroupBy({0});
    Grid->SetOptionsEh(Grid->OptionsEh() - TDBGridEhOptions{dghColumnMove});
    Col(1)->Title()->SetTitleButton(true);
    const TRect title = Grid->CellRect(2, 0);
    const TRect box = G()->ActiveGroupLevels(0)->GroupPanelRect();
    Grid->Drag(TPoint{(title.Left + title.Right) / 2, (title.Top + title.Bottom) / 2},
               TPoint{box.Right + 40, G()->Top() + box.Top + 3});
    EXPECT_EQ(G()->ActiveGroupLevelsCount(), 1);
    EXPECT_TRUE(Col(1)->Visible());
    EXPECT_EQ(Grid->GridEhState(), dgsNormal);
    EXPECT_FALSE(Grid->Tracking());
}

// Without a level the panel shows its hint, in the colour between the dark lines and the
// grid's text (never darker), starting a sixth of the band's height in; a level's box takes
// its place.
TEST_F(GroupedGrid, EmptyPanelShowsTheHintText) {
    G()->SetGroupPanelVisible(true);
    G()->SetActive(true);
    Pump();
    ASSERT_EQ(G()->ActiveGroupLevelsCount(), 0);
    const QColor hint =
        ColorToQColor(InterpolateColor(Grid->GridLineParams()->GetDarkColor(), Grid->Font()->Color(), 128));
    const QRgb panel = ColorToQColor(G()->GroupPanel()->Color()).rgb() | 0xFF000000;
    const int frame = (Grid->Width() - Grid->ClientWidth()) / 2;
    const int top = G()->Top(), bottom = Grid->OutBoundaryData()->TopIndent();
    const int h = bottom - top;
    struct Extent {
        int left = INT_MAX, right = -1, darkest = 255;
    };
    // What is painted over the panel's colour, above its bottom line, from x on.
    auto written = [&](const QImage& img, int from = 0, int to = INT_MAX) {
        Extent e;
        for (int y = G()->Top(); y < Grid->OutBoundaryData()->TopIndent() - 1; ++y)
            for (int x = from; x < std::min(to, Grid->ClientWidth()); ++x) {
                const QRgb p = img.pixel(frame + x, frame + y) | 0xFF000000;
                if (p == panel) continue;
                e.left = std::min(e.left, x);
                e.right = std::max(e.right, x);
                e.darkest = std::min(e.darkest, qGray(p));
            }
        return e;
    };
    const Extent e = written(Grab(u"dbgrid_group_panel_hint"_qs));
    const QFontMetrics fm(Grid->Font()->ToQFont());
    const int width =
        fm.horizontalAdvance(QString::fromUtf8("Перетащите сюда заголовок, чтобы сгруппировать по столбцу"));
    EXPECT_NEAR(e.left, h / 6, 3);
    EXPECT_NEAR(e.right, h / 6 + width - 1, 4) << "the whole text";
    EXPECT_GE(e.darkest, qGray(hint.rgb()) - 8) << "not in the plain text colour";

    G()->GroupLevels()->Add()->SetColumn(Col(0));
    Pump();
    const int boxRight = G()->ActiveGroupLevels(0)->GroupPanelRect().Right;
    EXPECT_EQ(written(Grab(u"dbgrid_group_panel_level"_qs), boxRight + 1, h / 6 + width).right, -1)
        << "the box, no hint";
}

// The grid tells about a new grouping once it is in force: the handler sees the new rows, after
// switching on, after a level is added and after switching off.
TEST_F(GroupedGrid, GroupingStructureEventSeesTheNewRows) {
    QStringList seen;
    Grid->OnActiveGroupingStructChanged = TDBGridEhNotifyEvent::Callable(
        [&](TCustomDBGridEh*) { seen << (G()->IsGroupingWorksWithLevel() ? Rows() : u"plain"_qs); }, Form);
    G()->GroupLevels()->Add()->SetColumn(Col(0));
    EXPECT_TRUE(seen.isEmpty()) << "nothing is grouped yet";
    G()->SetDefaultStateExpanded(true);
    G()->SetActive(true);
    G()->GroupLevels()->Add()->SetColumn(Col(2));
    G()->SetActive(false);
    EXPECT_EQ(seen.join(u'|'), u"East r1 r3 r5 West r0 r2 r4|East 1 r3 2 r1 r5 West 1 r0 r2 2 r4|plain"_qs);
}

// From no current row one step down reaches the first row, not the second.
TEST_F(GroupedGrid, StepDownWithoutCurrentRowReachesTheFirstRow) {
    GroupBy({0});
    Grid->SelectNearestVisibleNode(nullptr, false);
    ASSERT_EQ(Cur(), nullptr);
    EXPECT_EQ(Grid->GroupDataMoveBy(1, false), 1);
    EXPECT_EQ(Cur(), Tree()->GetFlatVisibleItem(0));
    EXPECT_EQ(Table->RecNo(), 2) << "the cursor on the group's first record";
}

// Grouping switched on without a level shows the records as plain rows, which follow the table
// while the tree keeps in step.
TEST_F(GroupedGrid, GroupingWithoutLevelKeepsPlainRows) {
    G()->SetActive(true);
    Pump();
    const int top = Grid->TopDataOffset();
    Table->Last();
    Table->Append();
    Table->FieldByName(u"Amount"_qs)->SetAsFloat(3);
    Table->Post();
    Pump();
    EXPECT_EQ(Grid->RowCount(), top + 7);
    EXPECT_EQ(Grid->Row(), top + Grid->IntMemTable()->GetInstantReadCurRow());
    EXPECT_EQ(Tree()->Root()->Count(), 7);
    Table->First();
    Table->Delete();
    Pump();
    EXPECT_EQ(Grid->RowCount(), top + 6);
    EXPECT_EQ(Grid->Row(), top);
    EXPECT_EQ(Tree()->Root()->Count(), 6);
    ExpectConsistent();
}

} // namespace

// The footers of a whole build are worked out from native copies of the values when no handler
// takes part; counting the footers again sends every record through the feeding pass. Both
// give the same values, types and bits, for every value type over integers (with sums past
// the 32-bit range), floats (large values that cancel, so a sum that were not exact would show
// the order of its additions), dates and times, and Nulls.
TEST_F(PlainGroupedGrid, BuildFootersGiveWhatFeedingGives) {
    TDBGridEhDataGroupsEh* g = Grid->DataGrouping();
    TGridGroupDataTreeEh* tree = g->GroupDataTree();
    IMemTableEh* mt = dynamic_cast<IMemTableEh*>(Table);
    ASSERT_NE(mt, nullptr);
    // Two groups of keys far apart: their sums leave the 32-bit range, one of them for good.
    TField* kind = Table->FieldByName(QStringLiteral("Kind"));
    Table->DisableControls();
    int row = 0;
    for (Table->First(); !Table->Eof(); Table->Next(), ++row)
        if (row % 5 == 1 || row % 5 == 2) {
            Table->Edit();
            kind->SetValue(Variant(row % 5 == 1 ? 2000000000 : -2100000000));
            Table->Post();
        }
    Table->EnableControls();
    const TGroupFooterValueTypeEh all[] = {gfvNonEh, gfvSumEh, gfvAvgEh,        gfvCountEh,
                                           gfvMaxEh, gfvMinEh, gfvStaticTextEh, gfvCustomEh};
    TGridDataGroupFooterEh* footer = g->Footers()->Footer(0);
    const int columns = footer->ColumnItems()->Count();
    // Every value type on every column, shifted by one per column from round to round.
    for (int round = 0; round < 8; ++round) {
        for (int c = 0; c < columns; ++c)
            footer->ColumnItems()->Item(c)->SetValueType(all[(round + c) % 8]);
        tree->RebuildDataTreeEx(mt);
        const String built = Snapshot();
        tree->RecalculateFootersValues();
        EXPECT_EQ(built.toStdString(), Snapshot().toStdString()) << round;
    }
    // A sum past the 32-bit range is a 64-bit integer; one whose total is back within it, a
    // 32-bit one, whatever the order of its values.
    footer->ColumnItems()->Item(0)->SetValueType(gfvSumEh);
    tree->RebuildDataTreeEx(mt);
    TGridDataGroupFooterColumnItemEh* sum = footer->ColumnItems()->Item(0);
    const Variant total = sum->AggrValue(tree->Root()->GetFooterItem(0));
    const bool totalFits = std::abs(total.AsInt64()) <= 2147483647;
    EXPECT_EQ(total.VType(), totalFits ? varInteger : varInt64);
    for (int i = 0; i < tree->Root()->Count(); ++i) {
        TGroupDataTreeNodeEh* group = tree->Root()->GetDataItem(i);
        const Variant key = group->KeyValue();
        const Variant value = sum->AggrValue(group->GetFooterItem(0));
        if (!key.IsNull()) {
            EXPECT_EQ(value.VType(), std::abs(key.AsInt64()) >= 2000000000 ? varInt64 : varInteger)
                << VarToStr(key).toStdString();
        }
    }
}

// Thousands of rows go through the radix sort of the packed keys: groups follow their level's
// order (Null first going up, last going down; minus zero is zero; negative numbers below
// positive ones), every record sits under the groups of its own keys, in row order, and its
// key array holds its own values (a minus zero under a group made by a plus zero too).
TEST_F(PlainGroupedGrid, LargeBuildsOrderGroupsAsTheirLevelsSay) {
    TDBGridEhDataGroupsEh* g = Grid->DataGrouping();
    TGridGroupDataTreeEh* tree = g->GroupDataTree();
    IMemTableEh* mt = dynamic_cast<IMemTableEh*>(Table);
    ASSERT_NE(mt, nullptr);
    Table->DisableControls();
    for (int i = 0; i < 3000; ++i) {
        const Variant kind = i % 13 == 0 ? Null() : Variant((i * 7919) % 41 - 20);
        const double days[] = {-0.0, 0.0, -1.5, 45000, 2900000, -600000, 0.25};
        const Variant day = i % 17 == 0 ? Null() : Variant(TDateTime(days[(i * 31) % 7]));
        const double prices[] = {-0.0, 0.0, 1.5, -2.25, 0.0, -0.0};
        AppendRow(Table, {kind, Variant(prices[i % 6]), day, Variant(TDateTime(45000.5 + (i % 3)))});
    }
    Table->EnableControls();
    // A new build of every group, as switching grouping on makes it.
    g->SetActive(false);
    g->GroupLevels()->GetDataGroup(1)->SetSortOrder(soDescEh);
    g->GroupLevels()->GetDataGroup(2)->SetColumn(Grid->Columns()->Columns(1)); // by Price
    g->SetActive(true);
    const int levels = g->ActiveGroupLevelsCount();
    ASSERT_EQ(levels, 3);
    int records = 0;
    const String fields[] = {QStringLiteral("Kind"), QStringLiteral("Day"), QStringLiteral("Price")};
    std::function<void(TGroupDataTreeNodeEh*, int)> check = [&](TGroupDataTreeNodeEh* node, int depth) {
        for (int i = 0; i < node->Count(); ++i) {
            TGroupDataTreeNodeEh* child = node->GetDataItem(i);
            if (depth == levels) {
                ASSERT_EQ(child->NodeType(), dntDataSetRecordEh);
                ++records;
                if (i > 0) {
                    EXPECT_LT(node->GetDataItem(i - 1)->DataSetRecordViewNo(), child->DataSetRecordViewNo());
                }
                const Variant key = child->FullKey();
                int d = levels - 1;
                for (TGroupDataTreeNodeEh* p = node; p != tree->Root(); p = p->Parent(), --d)
                    EXPECT_EQ(VariantsRelation(key[d], p->KeyValue()), vrEqual)
                        << child->DataSetRecordViewNo();
                // The record's own keys, to the type and the bit (minus zero under a zero group).
                mt->InstantReadEnter(child->DataSetRecordViewNo());
                for (int l = 0; l < levels; ++l)
                    EXPECT_EQ(DescribeValue(key[l]).toStdString(),
                              DescribeValue(Table->FieldByName(fields[l])->Value()).toStdString())
                        << child->DataSetRecordViewNo();
                mt->InstantReadLeave();
                continue;
            }
            ASSERT_EQ(child->NodeType(), dntDataGroupEh);
            if (i > 0) {
                const TVariantRelationship r =
                    VariantsRelation(node->GetDataItem(i - 1)->KeyValue(), child->KeyValue());
                EXPECT_EQ(r, child->DataGroupLevel()->SortOrder() == soAscEh ? vrLessThan : vrGreaterThan)
                    << depth << " " << VarToStr(child->KeyValue()).toStdString();
            }
            check(child, depth + 1);
        }
    };
    check(tree->Root(), 0);
    EXPECT_EQ(records, Table->RecordCount());
    String problem;
    EXPECT_TRUE(tree->CheckConsistency(&problem)) << problem.toStdString();
}

// Posting an edit recomputes the footers of the record's groups and the grand totals from
// the stored records (the edited one read as the table shows it): a full pass agrees after
// each post, and so does a tree built again.
TEST_F(PlainGroupedGrid, FootersAfterEditsAgreeWithAFullPass) {
    TDBGridEhDataGroupsEh* g = Grid->DataGrouping();
    TGridGroupDataTreeEh* tree = g->GroupDataTree();
    IMemTableEh* mt = dynamic_cast<IMemTableEh*>(Table);
    ASSERT_NE(mt, nullptr);
    TField* price = Table->FieldByName(QStringLiteral("Price"));
    TField* at = Table->FieldByName(QStringLiteral("At"));
    int row = 0;
    for (Table->First(); !Table->Eof(); Table->Next(), ++row) {
        if (row % 6 != 2) continue;
        Table->Edit();
        price->SetValue(row % 4 ? Variant(row * 1.25) : Null());
        at->SetValue(Variant(TDateTime(45001.75 + row)));
        Table->Post();
        const String posted = Snapshot();
        tree->RebuildDataTreeEx(mt);
        EXPECT_EQ(Snapshot().toStdString(), posted.toStdString()) << row;
    }
    const String edited = Snapshot();
    g->SetActive(false);
    g->SetActive(true);
    Pump();
    EXPECT_EQ(Snapshot().toStdString(), edited.toStdString());
}

// A whole build makes each group's key from the sorted keys: it must be the same value of the
// same type as the records' own, for every kind of number a field holds (a zero too).
TEST_F(PlainGroupedGrid, GroupKeysAreTheRecordsOwnValuesForEveryNumberType) {
    struct Case {
        TFieldType Type;
        std::vector<double> Values;
    };
    const Case cases[] = {
        {ftSmallint, {-32768, -5, 0, 12, 32767}},
        {ftInteger, {-2147483648.0, -1, 0, 5, 2147483647.0}},
        {ftWord, {0, 1, 300, 65535}},
        {ftShortint, {-128, -1, 0, 127}},
        {ftByte, {0, 1, 200, 255}},
        {ftLongWord, {0, 7, 4294967295.0}},
        {ftFloat, {-1e300, -0.5, 0, 1e-300, 2.5}},
        {ftDate, {-600000, 0, 45000, 2900000}},
    };
    TDBGridEhDataGroupsEh* g = Grid->DataGrouping();
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.Type));
        g->SetActive(false);
        g->GroupLevels()->Clear();
        g->Footers()->Clear();
        auto* t = Create<TMemTableEh>(Form);
        t->FieldDefs()->Add(QStringLiteral("V"), c.Type);
        t->CreateDataSet();
        t->DisableControls();
        for (int i = 0; i < 60; ++i) {
            const double v = c.Values[size_t(i * 7) % c.Values.size()];
            AppendRow(t, {i % 11 == 4 ? Null() : (c.Type == ftDate ? Variant(TDateTime(v)) : Variant(v))});
        }
        t->EnableControls();
        Grid->Columns()->Clear();
        Grid->Columns()->Add()->SetFieldName(QStringLiteral("V"));
        Source->SetDataSet(t);
        g->GroupLevels()->Add()->SetColumn(Grid->Columns()->Columns(0));
        g->SetActive(true);
        IMemTableEh* mt = dynamic_cast<IMemTableEh*>(t);
        ASSERT_NE(mt, nullptr);
        TGroupDataTreeNodeEh* root = g->GroupDataTree()->Root();
        ASSERT_EQ(root->Count(), int(c.Values.size()) + 1); // Null too
        for (int i = 0; i < root->Count(); ++i) {
            TGroupDataTreeNodeEh* group = root->GetDataItem(i);
            ASSERT_GT(group->Count(), 0);
            mt->InstantReadEnter(group->GetDataItem(0)->DataSetRecordViewNo());
            const Variant own = t->FieldByName(QStringLiteral("V"))->Value();
            mt->InstantReadLeave();
            EXPECT_EQ(DescribeValue(group->KeyValue()).toStdString(), DescribeValue(own).toStdString());
        }
    }
}
namespace {

// A grouped column deleted outright (not freed) leaves its level as Free() does: the level loses
// its column and the tree is built again over the remaining level.
TEST_F(GroupedGrid, GroupedColumnDeletedOutrightLeavesItsLevel) {
    GroupBy({0, 1});
    SumFooter();
    ASSERT_EQ(G()->ActiveGroupLevelsCount(), 2);
    delete Col(1);
    Pump();
    EXPECT_EQ(Grid->Columns()->Count(), 3);
    EXPECT_EQ(G()->GroupLevels()->Count(), 2);
    EXPECT_EQ(G()->GroupLevels()->DataGroup(1)->Column(), nullptr);
    EXPECT_EQ(G()->ActiveGroupLevelsCount(), 1);
    QStringList groups;
    for (TBaseTreeNodeEh* b = Tree()->GetFirst(); b; b = Tree()->GetNext(b)) {
        auto* n = static_cast<TGroupDataTreeNodeEh*>(b);
        if (n->NodeType() == dntDataGroupEh) groups << n->DisplayValue();
    }
    EXPECT_EQ(groups, (QStringList{u"East"_qs, u"West"_qs}));
    Grid->Invalidate();
    Pump();
}

} // namespace
