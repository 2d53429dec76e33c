/*
 * Gives the tests a small data-aware axis grid, plus the table and form it runs on. TTestAxisGrid
 * keeps one title row, one indicator column and one grid column per axis bar. Every link event,
 * resize and layout rebuild ends in SyncToData, which sizes the link's buffer to the rows that fit
 * and puts the grid's current row on the link's active record. Cursor keys and cell moves go to
 * the data link rather than to the grid, and each data cell is drawn with the link's active record
 * moved to that cell's row. AxisGridFixture::Build makes the AxisTable first and then the form and
 * grid over it; TearDown frees the form before the table.
 */
#include "AxisGridFixture.h"

#include "lib/tools/ToolCtrlsEh.h"
#include "platform/classes/TypInfo.h"
#include "platform/ui/WinApi.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <algorithm>

// No base call is made, so without a hook the parameters stay exactly as the caller filled them.
void TTestAxisColumn::GetColCellParams(bool EditMode, TAxisColCellParamsEh* Params) {
    if (OnParams) OnParams(EditMode, Params);
}

// ---------------------------------------------------------------------------------------------
// TTestAxisGrid

TTestAxisGrid::TTestAxisGrid(TComponent* AOwner)
    : TCustomDBAxisGridEh(AOwner), FTitleFont(std::make_unique<TFont>()) {}

TTestAxisGrid::~TTestAxisGrid() = default;

// Makes the bar collection create TTestAxisColumn items, which is what lets Column() in the header
// static_cast its bars.
TGridAxisBarsEh* TTestAxisGrid::CreateAxisBars() {
    return new TGridAxisBarsEh(this, CollectionItemClassOf<TTestAxisColumn>());
}

// Grid column 0 is the indicator, so bar i sits in grid column i + 1: Col 3 gives index 2, and Col
// 0 or a column past the last bar gives -1.
int TTestAxisGrid::ReadSelectedIndex() {
    const int i = Col() - 1;
    return AxisBars() && i >= 0 && i < AxisBars()->Count() ? i : -1;
}

// The reverse mapping: Value 2 selects grid column 3; a value that would land outside the grid is
// ignored.
void TTestAxisGrid::SetSelectedIndex(int Value) {
    if (Value >= 0 && Value + 1 < ColCount()) SetCol(Value + 1);
}

// A bar's cell is reported in its grid column on the grid's current row.
void TTestAxisGrid::GetBarCellCoord(TAxisBarEh* Column, int& ACol, int& ARow) {
    ACol = Column->Index() + 1;
    ARow = Row();
}

void TTestAxisGrid::RebuildLayout() {
    // The throw comes before the base rebuild and the counter, so a failing rebuild changes
    // neither.
    if (ThrowInRebuild) throw Exception(QStringLiteral("rebuild failed"));
    TCustomDBAxisGridEh::RebuildLayout();
    ++LayoutRebuilds;
    // While the component loads or is destroyed, only the base rebuild and the count run.
    if (ComponentState().Contains(csLoading) || ComponentState().Contains(csDestroying)) return;
    // One grid column per bar plus the indicator, and never fewer than two, so one data column
    // stays even with no bars: 5 bars give 6 columns, 0 bars give 2.
    SetColCount(std::max(2, AxisBars()->Count() + 1));
    SetFixedCols(1);
    SetFixedRows(1);
    for (int i = 1; i < ColCount(); ++i)
        SetColWidths(i, 90);
    SetColWidths(0, 14);
    SyncToData();
}

void TTestAxisGrid::SyncToData() {
    // One flag shared by every instance and set for the length of a call turns any call made while
    // a sync is in progress into a no-op.
    static bool busy = false;
    if (busy || !DataLink() || !AxisBars()) return;
    busy = true;
    // The guard clears the flag on every way out, the early return for an inactive link and
    // exceptions included.
    struct Clear {
        ~Clear() { busy = false; }
    } guard;
    // With no active data the grid shows only the title row and one empty data row.
    if (!DataLink()->Active()) {
        SetRowCount(2);
        return;
    }
    // The buffer window is the count of whole rows below the title row, at least 1: with a
    // 19-pixel row pitch and a 256-pixel client height, (256 - 19) / 19 gives 12.
    const int rowHeight = DefaultRowHeight() + GridLineWidth();
    const int visible = std::max(1, (ClientHeight() - rowHeight) / rowHeight);
    DataLink()->SetBufferCount(visible);
    // One title row plus the records the link holds, never fewer than one data row, so an empty
    // table still shows one.
    SetRowCount(1 + std::max(1, DataLink()->RecordCount()));
    // The link's active record is its 0-based position in the buffer window, hence the +1 for the
    // title row; a negative value counts as 0.
    const int row = 1 + std::max(0, DataLink()->ActiveRecord());
    // The base grid's move is called by name, skipping this class's MoveToCell override, so
    // following the data does not move the data set a second time.
    if (row != Row()) TCustomGridEh::MoveToCell(Col(), row, true);
    Invalidate();
}

void TTestAxisGrid::LinkActiveChanged(bool Active) {
    TCustomDBAxisGridEh::LinkActiveChanged(Active);
    SyncToData();
}

void TTestAxisGrid::LinkDataSetChanged() {
    SyncToData();
}

// The scroll distance is not used: the sync reads the position from the link itself.
void TTestAxisGrid::LinkDataSetScrolled(int) {
    SyncToData();
}

void TTestAxisGrid::Resize() {
    TCustomDBAxisGridEh::Resize();
    SyncToData();
}

// A move to another data row becomes a move of the data set by the row difference, and the target
// row is then taken from where the link actually ended up, which can fall short of the asked row
// at either end of the data. Row 0, the title row, is never turned into a data move.
void TTestAxisGrid::MoveToCell(int ACol, int ARow, bool MoveAnchor) {
    if (DataLink()->Active() && ARow != Row() && ARow >= 1) {
        DataLink()->MoveBy(ARow - Row());
        ARow = 1 + DataLink()->ActiveRecord();
    }
    TCustomDBAxisGridEh::MoveToCell(ACol, ARow, MoveAnchor);
}

void TTestAxisGrid::KeyDown(Word& Key, TShiftState Shift) {
    TDataSet* ds = DataLink()->DataSet();
    // While the link is active, vertical navigation and Escape are handled on the data set and
    // consumed by zeroing Key, so the base grid never sees them; Page Up and Page Down move by the
    // visible row count. Escape cancels only an edit or an insert in progress, but it is swallowed
    // either way. Any other key, and every key when there is no active data, goes to the base
    // handler.
    if (ds && DataLink()->Active()) {
        switch (Key) {
        case VK_DOWN:
            DataLink()->MoveBy(1);
            Key = 0;
            return;
        case VK_UP:
            DataLink()->MoveBy(-1);
            Key = 0;
            return;
        case VK_NEXT:
            DataLink()->MoveBy(VisibleRowCount());
            Key = 0;
            return;
        case VK_PRIOR:
            DataLink()->MoveBy(-VisibleRowCount());
            Key = 0;
            return;
        case VK_ESCAPE:
            if (ds->State() == dsEdit || ds->State() == dsInsert) {
                ds->Cancel();
                HideEditor();
            }
            Key = 0;
            return;
        default:
            break;
        }
        // Ctrl+Home and Ctrl+End go to the first and last record of the whole data set, not just
        // of the buffered rows.
        if (Shift.Contains(ssCtrl) && Key == VK_HOME) {
            ds->First();
            Key = 0;
            return;
        }
        if (Shift.Contains(ssCtrl) && Key == VK_END) {
            ds->Last();
            Key = 0;
            return;
        }
    }
    TCustomDBAxisGridEh::KeyDown(Key, Shift);
}

// The indicator column (0) and columns past the last bar have no bar and give an empty string;
// otherwise the text comes from the bar in column ACol - 1.
String TTestAxisGrid::GetEditText(int ACol, int) {
    if (ACol < 1 || ACol - 1 >= AxisBars()->Count()) return String();
    return AxisBars()->AxisBar(ACol - 1)->GetCellEditText();
}

// Same column-to-bar mapping and the same empty answer as GetEditText, here for the bar's edit
// mask.
String TTestAxisGrid::GetEditMask(int ACol, int) {
    if (ACol < 1 || ACol - 1 >= AxisBars()->Count()) return String();
    return AxisBars()->AxisBar(ACol - 1)->GetEditMask();
}

void TTestAxisGrid::SetEditText(int ACol, int ARow, const String& Value) {
    TCustomDBAxisGridEh::SetEditText(ACol, ARow, Value);
    // The editor holds a change: the record is written when the link is asked to.
    if (DataLink()->Editing()) DataLink()->Modified();
}

// Fixed cells are filled with the fixed colour and get button edges; a title cell carries its
// bar's caption, and the indicator cell of the current row carries '>'. Data cells with no active
// link, or lying beyond the last bar, are only filled with the grid colour. Every other cell is
// counted in DataCellsDrawn and drawn from the record the link holds for that row.
void TTestAxisGrid::DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) {
    TCanvas* c = Canvas();
    if (ARow == 0 || ACol == 0) {
        c->Brush()->SetColor(FixedColor());
        c->FillRect(ARect);
        String text;
        if (ARow == 0 && ACol >= 1 && ACol - 1 < AxisBars()->Count())
            text = AxisBars()->AxisBar(ACol - 1)->Title()->Caption();
        else if (ACol == 0 && ARow == Row())
            text = QStringLiteral(">");
        c->Font()->Assign(Font());
        c->TextRect(ARect, ARect.Left + 3, ARect.Top + 4, text);
        DrawButtonEdges(c, ARect, Flat(), true, true, false, false);
        return;
    }
    if (!DataLink()->Active() || ACol - 1 >= AxisBars()->Count()) {
        c->Brush()->SetColor(Color());
        c->FillRect(ARect);
        return;
    }
    ++DataCellsDrawn;
    TAxisBarEh* column = AxisBars()->AxisBar(ACol - 1);
    // The link's active record is switched to the cell's row (grid row 1 is buffer record 0), so
    // the field values read while drawing belong to that row; the guard puts the saved record back
    // even if drawing or the hook throws.
    const int saved = DataLink()->ActiveRecord();
    DataLink()->SetActiveRecord(ARow - 1);
    struct Restore {
        TAxisGridDataLinkEh* l;
        int r;
        ~Restore() { l->SetActiveRecord(r); }
    } guard{DataLink(), saved};
    // The grid's cell-parameter record is filled from the column and the canvas font, then handed
    // to OnDrawParams together with the grid coordinates.
    TAxisColCellParamsEh* s = GetCellParamsRecord();
    column->FillColCellParams(s);
    s->SetFont(c->Font());
    c->Font()->Assign(column->Font());
    s->SetState(AState);
    if (OnDrawParams) OnDrawParams(ACol, ARow, s);
    // DefaultDrawDataCell takes both the grid cell and the data cell, the latter 0-based past the
    // title row and the indicator: grid (3, 2) is data (2, 1).
    TAxisColCellParamsEh params;
    params.SetState(AState);
    DefaultDrawDataCell(TGridCoord(ACol, ARow), TGridCoord(ACol - 1, ARow - 1), &params, ARect, column);
}

// ---------------------------------------------------------------------------------------------
// AxisTable

template <class F> F* AxisTable::Add(const char* name, int size) {
    // Every field is owned by the table's Owner component and freed with it; only a positive size
    // is applied, so the integer, boolean and date fields are made with 0.
    F* f = Create<F>(Owner.get());
    f->SetFieldName(QString::fromLatin1(name));
    if (size > 0) f->SetSize(size);
    f->SetDataSet(T);
    return f;
}

// All fields must exist before CreateDataSet builds the storage. The calculated field's
// OnCalcFields handler counts each call in CalcCount and sets Calc to 'c' followed by the ID, so
// record 7 shows 'c7'.
AxisTable::AxisTable(int rows, bool withCalc, bool withDate) {
    T = Create<TMemTableEh>(Owner.get());
    ID = Add<TIntegerField>("ID", 0);
    Name = Add<TStringField>("Name", 20);
    Amount = Add<TIntegerField>("Amount", 0);
    Flag = Add<TBooleanField>("Flag", 0);
    Code = Add<TStringField>("Code", 5);
    if (withCalc) {
        Calc = Add<TStringField>("Calc", 20);
        Calc->SetFieldKind(fkCalculated);
        T->OnCalcFields = TDataSetNotifyEvent::Callable([this](TDataSet*) {
            ++CalcCount;
            Calc->SetAsString(QStringLiteral("c%1").arg(ID->AsInteger()));
        });
    }
    if (withDate) Born = Add<TDateTimeField>("Born", 0);
    T->CreateDataSet();
    DS = Create<TDataSource>(Owner.get());
    DS->SetDataSet(T);
    // Controls stay off while the rows are appended, and the cursor is put back on the first
    // record before they come on again. Row i gets ID i, 'Name i', amount i * 10, a flag true for
    // even i and code 'A' + i % 3: row 1 is (1, 'Name 1', 10, false, 'B'), row 2 is (2, 'Name 2',
    // 20, true, 'C') and row 3 is (3, 'Name 3', 30, false, 'A').
    T->DisableControls();
    for (int i = 1; i <= rows; ++i)
        Append(i, QStringLiteral("Name %1").arg(i), Variant(i * 10), Variant(i % 2 == 0),
               QString(QChar(u'A' + i % 3)));
    T->First();
    T->EnableControls();
}

void AxisTable::Append(int id, const QString& name, const Variant& amount, const Variant& flag,
                       const QString& code) {
    // Each call appends and posts one record, leaving the table browsing on the new row.
    T->Append();
    ID->SetAsInteger(id);
    Name->SetAsString(name);
    Amount->SetValue(amount);
    Flag->SetValue(flag);
    Code->SetAsString(code);
    T->Post();
}

// ---------------------------------------------------------------------------------------------
// AxisGridFixture

// The border is a published part of a grid that stands on the axis grid.
KVT_PUBLISHED(TTestAxisGrid) {
    P.Prop("Border", &TTestAxisGrid::Border);
}

void AxisGridFixture::Build(int rows, bool withCalc, bool show, bool withDate) {
    InitForms();
    // An exception inside a paint or a message would open a message box; the test fails instead.
    Application->OnException = TExceptionEvent::Callable([](TObject*, Exception* E) {
        ADD_FAILURE() << "exception in the message loop: " << E->Message().toStdString();
    });
    // The table and its data source exist before the grid is pointed at them.
    Data = std::make_unique<AxisTable>(rows, withCalc, withDate);
    Form.reset(new TForm(nullptr));
    Form->SetBounds(0, 0, 520, 300);
    // The grid is owned by the form, so freeing the form frees the grid; Grid is a plain pointer
    // and no longer valid after TearDown.
    Grid = Create<TTestAxisGrid>(Form.get());
    Grid->SetParent(Form.get());
    Grid->SetBounds(4, 4, 500, 260);
    Grid->SetDataSource(Data->DS);
    // Showing and then pumping lets the handle, the first layout and the first paint happen before
    // the test body runs.
    if (show) {
        Form->Show();
        PumpGridEvents();
    }
    // The explicit sync sets the row count even when the form stays hidden.
    Grid->SyncToData();
}

// The form, and the grid with it, goes first, so the grid is gone before the data source and table
// it points at are freed.
void AxisGridFixture::TearDown() {
    Form.reset();
    Data.reset();
}

// The second pass runs Qt events that were posted while the platform messages were dispatched.
void PumpGridEvents() {
    QCoreApplication::processEvents();
    DispatchQueuedMessages();
    QCoreApplication::processEvents();
}

// Forces the window to exist so its widget can be grabbed. An empty string is returned for a
// control without a widget or for a PNG that could not be written. The file goes into a
// screenshots folder beside the binary's directory, which is created when missing.
QString SaveControlScreenshot(TWinControl* c, const QString& name) {
    c->HandleNeeded();
    QWidget* w = c->Widget();
    if (!w) return {};
    PumpGridEvents();
    QDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots"));
    dir.mkpath(QStringLiteral("."));
    const QString path = dir.absoluteFilePath(name + QStringLiteral(".png"));
    return w->grab().save(path, "PNG") ? path : QString();
}

QString SaveDroppedDownScreenshot(TWinControl* window, TWinControl* dropDown, const QString& name) {
    window->HandleNeeded();
    dropDown->HandleNeeded();
    PumpGridEvents();
    QWidget* w = window->Widget();
    QWidget* d = dropDown->Widget();
    if (!w || !d) return {};
    // The drop-down's screen offset from the window's top-left gives its place in the window's
    // coordinates.
    const QPoint at = d->mapToGlobal(QPoint(0, 0)) - w->mapToGlobal(QPoint(0, 0));
    // The picture spans both, so a drop-down hanging out of the window is not cut off: a 520 x 300
    // window with a 100 x 80 list at (-10, 280) gives a 530 x 360 picture whose origin is (-10,
    // 0). Parts that neither covers stay dark grey.
    const QRect all = QRect(QPoint(0, 0), w->size()).united(QRect(at, d->size()));
    QImage img(all.size(), QImage::Format_RGB32);
    img.fill(Qt::darkGray);
    {
        QPainter p(&img);
        // Both grabs are shifted by the picture's origin, placing the window at (10, 0) and the
        // list at (0, 280) in that example; the list is drawn last so it lies over the window, and
        // the painter's scope ends before the save.
        p.drawPixmap(-all.topLeft(), w->grab());
        p.drawPixmap(at - all.topLeft(), d->grab());
    }
    QDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots"));
    dir.mkpath(QStringLiteral("."));
    const QString path = dir.absoluteFilePath(name + QStringLiteral(".png"));
    return img.save(path, "PNG") ? path : QString();
}
