// Painting and scrolling the library's data grid against Qt's table view over the same rows.
//
// Ours: the data grid (TDBGridEh) as it ships, with its title row and indicator column, over a
// memory table; its own key handling moves the record and scrolls, its own painting draws.
// Theirs: a QTableView over a QAbstractTableModel on a std::vector of the same rows. Both are
// 1280 px wide on the offscreen platform, 10 columns of 120 px, a 25-px header over rows of
// 25 px, and just high enough for 39 whole data rows (so a page is 39 rows on both sides); both
// paint into a pixmap (grab), so both draw the header, the row labels, the grid lines and every
// visible cell's text.
//
// Three steps at each size: a full paint; 100 Page Down keys from the first record, each
// followed by a paint (a table shorter than 100 pages gets Ctrl+Home when the last record is
// current); Ctrl+End with a paint. A key is a press and a release sent to the window, after
// which the posted work runs (the repaints it asks for too) before the grab. Each step runs a
// few times and the best time counts, after a warm-up round on a small table. The run fails
// when the two sides do not show the same current record and the same first row after every
// step of a round.
//
//   grid_bench [records...]        (default 1000 1000000)

#include "lib/dbgrid/DBGridEh.h"
#include "lib/memtable/MemTableEh.h"
#include "platform/ui/Forms.h"
#include "platform/ui/WinApi.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPixmap>
#include <QTableView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

class Timer {
public:
    double Seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - FStart).count();
    }

private:
    std::chrono::steady_clock::time_point FStart = std::chrono::steady_clock::now();
};

constexpr int kCols = 10;
constexpr int kColWidth = 120;
constexpr int kRowHeight = 25; // 24 + the grid line
constexpr int kWidth = 1280;
constexpr int kHeight = 1024;
constexpr int kDataRows = 39; // whole data rows on screen on both sides, under a 25-px header
constexpr int kPages = 100;
constexpr int kRepeats = 5;

struct Row {
    int Id;
    QString Name;
    double Amount;
    int Qty;
    QString Code;
    double Price;
    int Year;
    bool Flag;
    QString City;
    int Stock;
};

std::vector<Row> MakeRows(int n) {
    static const char* const cities[] = {"Москва", "Казань", "Тверь", "Омск", "Пермь"};
    std::vector<Row> rows(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        Row& r = rows[size_t(i)];
        r.Id = i + 1;
        r.Name = QStringLiteral("Name %1").arg(i + 1);
        r.Amount = (i * 37 % 10000) / 100.0;
        r.Qty = i % 500;
        r.Code = QStringLiteral("C%1").arg(i % 97);
        r.Price = (i * 13 % 100000) / 10.0;
        r.Year = 1990 + i % 35;
        r.Flag = i % 2 == 0;
        r.City = QString::fromUtf8(cities[i % 5]);
        r.Stock = i % 1000;
    }
    return rows;
}

// ---------------------------------------------------------------------------------------------
// Ours

// Runs the posted events until none is left, then the queued window messages: a step's
// repaints are part of the step.
void Settle() {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1000);
    DispatchQueuedMessages();
}

// A key as the window system gives it: a press and a release.
void SendKey(QWidget* w, int key, Qt::KeyboardModifiers mods) {
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QCoreApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods);
    QCoreApplication::sendEvent(w, &release);
}

const char* const FieldNames[kCols] = {"Id", "Name", "Amount", "Qty", "Code", "Price", "Year", "Flag", "City", "Stock"};

// The library's data grid as it ships: its own key handling, scrolling and painting.
struct Ours {
    TComponent* Owner = Create<TComponent>(nullptr);
    TMemTableEh* T = nullptr;
    TDataSource* DS = nullptr;
    TForm* Form = nullptr;
    TDBGridEh* Grid = nullptr;

    explicit Ours(const std::vector<Row>& rows) {
        T = Create<TMemTableEh>(Owner);
        auto* defs = T->FieldDefs();
        defs->Add("Id", ftInteger);
        defs->Add("Name", ftString, 20);
        defs->Add("Amount", ftFloat);
        defs->Add("Qty", ftInteger);
        defs->Add("Code", ftString, 8);
        defs->Add("Price", ftFloat);
        defs->Add("Year", ftInteger);
        defs->Add("Flag", ftBoolean);
        defs->Add("City", ftString, 20);
        defs->Add("Stock", ftInteger);
        T->CreateDataSet();
        T->DisableControls();
        TField* f[kCols];
        for (int i = 0; i < kCols; ++i)
            f[i] = T->Fields()->Fields(i);
        for (const Row& r : rows) {
            T->Append();
            f[0]->SetAsInteger(r.Id);
            f[1]->SetAsString(r.Name);
            f[2]->SetAsFloat(r.Amount);
            f[3]->SetAsInteger(r.Qty);
            f[4]->SetAsString(r.Code);
            f[5]->SetAsFloat(r.Price);
            f[6]->SetAsInteger(r.Year);
            f[7]->SetAsBoolean(r.Flag);
            f[8]->SetAsString(r.City);
            f[9]->SetAsInteger(r.Stock);
            T->Post();
        }
        T->First();
        T->EnableControls();
        DS = Create<TDataSource>(Owner);
        DS->SetDataSet(T);
        Form = new TForm(nullptr);
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(0, 0, kWidth, kHeight);
        Grid = Create<TDBGridEh>(Form);
        Grid->SetParent(Form);
        Grid->SetBounds(0, 0, kWidth, kHeight);
        for (int c = 0; c < kCols; ++c) {
            TColumnEh* col = Grid->Columns()->Add();
            col->SetFieldName(QString::fromLatin1(FieldNames[c]));
            col->SetWidth(kColWidth);
        }
        // Rows and title of the view's pitch: 24 pixels and the line below.
        Grid->SetRowHeight(kRowHeight - Grid->GridLineWidth());
        Grid->SetTitleHeight(kRowHeight - Grid->GridLineWidth());
        Grid->SetDataSource(DS);
        Form->Show();
        Settle();
        // The title's height does not count all of its lines: it is set again to the pitch sought.
        if (const int extra = TitlePitch() - kRowHeight) {
            Grid->SetTitleHeight(Grid->TitleHeight() - extra);
            Settle();
        }
        // The title row and exactly kDataRows rows fill the client: a page is the same on both sides.
        Grid->SetHeight(Grid->Height() + kRowHeight * (kDataRows + 1) - Grid->ClientHeight());
        Settle();
        Grid->SetFocus();
        Settle();
    }
    ~Ours() {
        delete Form;
        Owner->Free();
    }
    void Paint() {
        QPixmap pm = Grid->Widget()->grab();
        if (pm.isNull()) std::abort();
    }
    void Key(int key, Qt::KeyboardModifiers m) {
        SendKey(Grid->Widget(), key, m);
        Settle();
    }
    void PageDown() { Key(Qt::Key_PageDown, Qt::NoModifier); }
    void Last() { Key(Qt::Key_End, Qt::ControlModifier); }
    void First() { Key(Qt::Key_Home, Qt::ControlModifier); }
    int CurrentId() { return T->Fields()->Fields(0)->AsInteger(); }
    // The record in the first data row: a memory table's view row per data row, in Id order.
    int TopId() { return Grid->TopRow() - Grid->TopDataOffset() + 1; }
    // The pitches the grid drew with, for the check that both sides show the same page.
    int RowPitch() { return Grid->RowHeights(Grid->TopDataOffset()) + Grid->GridLineWidth(); }
    int TitlePitch() { return Grid->RowHeights(0) + Grid->GridLineWidth(); }
};

// ---------------------------------------------------------------------------------------------
// Theirs

class RowsModel : public QAbstractTableModel {
public:
    explicit RowsModel(const std::vector<Row>& rows) : FRows(rows) {}
    int rowCount(const QModelIndex& p) const override { return p.isValid() ? 0 : int(FRows.size()); }
    int columnCount(const QModelIndex& p) const override { return p.isValid() ? 0 : kCols; }
    QVariant data(const QModelIndex& i, int role) const override {
        if (role == Qt::TextAlignmentRole) {
            const int c = i.column();
            return c == 1 || c == 4 || c == 7 || c == 8 ? int(Qt::AlignLeft | Qt::AlignVCenter)
                                                        : int(Qt::AlignRight | Qt::AlignVCenter);
        }
        if (role != Qt::DisplayRole) return {};
        const Row& r = FRows[size_t(i.row())];
        switch (i.column()) {
        case 0:
            return QString::number(r.Id);
        case 1:
            return r.Name;
        case 2:
            return QString::number(r.Amount, 'g', 15);
        case 3:
            return QString::number(r.Qty);
        case 4:
            return r.Code;
        case 5:
            return QString::number(r.Price, 'g', 15);
        case 6:
            return QString::number(r.Year);
        case 7:
            return r.Flag ? QStringLiteral("True") : QStringLiteral("False");
        case 8:
            return r.City;
        default:
            return QString::number(r.Stock);
        }
    }
    QVariant headerData(int s, Qt::Orientation o, int role) const override {
        if (role != Qt::DisplayRole) return {};
        static const char* const names[kCols] = {"Id",    "Name", "Amount", "Qty",  "Code",
                                                 "Price", "Year", "Flag",   "City", "Stock"};
        return o == Qt::Horizontal ? QVariant(QString::fromLatin1(names[s])) : QVariant(QString());
    }

private:
    const std::vector<Row>& FRows;
};

struct Theirs {
    RowsModel Model;
    QTableView View;
    // The row labels as wide as the grid's indicator column.
    explicit Theirs(const std::vector<Row>& rows, int IndicatorWidth) : Model(rows) {
        View.setModel(&Model);
        View.resize(kWidth, kHeight);
        View.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        View.verticalHeader()->setDefaultSectionSize(kRowHeight);
        View.verticalHeader()->setFixedWidth(IndicatorWidth);
        View.horizontalHeader()->setDefaultSectionSize(kColWidth);
        View.horizontalHeader()->setFixedHeight(kRowHeight);
        View.setCurrentIndex(Model.index(0, 0));
        View.show();
        QCoreApplication::processEvents();
        View.resize(kWidth, View.height() + kRowHeight * kDataRows - View.viewport()->height());
        QCoreApplication::processEvents();
    }
    void Paint() {
        QPixmap pm = View.grab();
        if (pm.isNull()) std::abort();
    }
    void Key(int key, Qt::KeyboardModifiers m) {
        SendKey(&View, key, m);
        Settle();
    }
    void PageDown() { Key(Qt::Key_PageDown, Qt::NoModifier); }
    void Last() { Key(Qt::Key_End, Qt::ControlModifier); }
    void First() { Key(Qt::Key_Home, Qt::ControlModifier); }
    int CurrentId() { return View.currentIndex().row() + 1; }
    int TopId() { return View.rowAt(0) + 1; }
};

// ---------------------------------------------------------------------------------------------

struct Times {
    double Paint = 1e300, Pages = 1e300, Last = 1e300;
};

// What one step left on screen: the current record and the record in the first data row.
struct Shown {
    int Current = 0, Top = 0;
    bool operator==(const Shown&) const = default;
};

// Every step of the last round, in order: the two sides must agree on each of them.
using Trace = std::vector<Shown>;

template <class Side> Times Measure(Side& s, int n, Trace* trace = nullptr) {
    Times t;
    for (int rep = 0; rep < kRepeats; ++rep) {
        if (trace) {
            trace->clear();
            trace->reserve(kPages + 2);
        }
        auto note = [&] {
            if (trace) trace->push_back({s.CurrentId(), s.TopId()});
        };
        s.First();
        s.Paint();
        {
            Timer tm;
            s.Paint();
            t.Paint = std::min(t.Paint, tm.Seconds());
        }
        note();
        {
            Timer tm;
            for (int i = 0; i < kPages; ++i) {
                // A small table is paged through more than once: every step moves the view.
                if (s.CurrentId() == n)
                    s.First();
                else
                    s.PageDown();
                s.Paint();
                note();
            }
            t.Pages = std::min(t.Pages, tm.Seconds());
        }
        {
            Timer tm;
            s.Last();
            s.Paint();
            t.Last = std::min(t.Last, tm.Seconds());
        }
        note();
    }
    return t;
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    InitForms();
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {1000, 1000000};

    {
        // Font, glyph and style caches fill on the first paints: neither side pays for that later.
        const std::vector<Row> rows = MakeRows(500);
        Ours o(rows);
        Measure(o, 500);
        Theirs t(rows, o.Grid->ColWidths(0));
        Measure(t, 500);
    }
    std::printf("%-10s %-22s %12s %12s %8s\n", "records", "step", "data grid", "QTableView", "ratio");
    std::vector<Times> ours;
    for (int n : sizes) {
        const std::vector<Row> rows = MakeRows(n);
        Times a, b;
        Trace shownA, shownB;
        int indicator = 0;
        {
            Ours o(rows);
            if (o.RowPitch() != kRowHeight || o.TitlePitch() != kRowHeight) {
                std::fprintf(stderr, "the data grid's rows are %d px apart and its title %d px, not %d\n",
                             o.RowPitch(), o.TitlePitch(), kRowHeight);
                return 1;
            }
            indicator = o.Grid->ColWidths(0);
            a = Measure(o, n, &shownA);
        }
        {
            Theirs t(rows, indicator);
            b = Measure(t, n, &shownB);
        }
        if (shownA.empty() || shownA.back().Current != n) {
            std::fprintf(stderr, "%d records: the data grid did not end on the last record\n", n);
            return 1;
        }
        if (shownA != shownB) {
            size_t i = 0;
            while (i < std::min(shownA.size(), shownB.size()) && shownA[i] == shownB[i])
                ++i;
            const Shown none;
            const Shown& x = i < shownA.size() ? shownA[i] : none;
            const Shown& y = i < shownB.size() ? shownB[i] : none;
            std::fprintf(stderr,
                         "%d records, step %zu shows differently: data grid current %d top %d, "
                         "QTableView current %d top %d\n",
                         n, i, x.Current, x.Top, y.Current, y.Top);
            return 1;
        }
        auto line = [n](const char* step, double x, double y) {
            std::printf("%-10d %-22s %10.3f ms %10.3f ms %7.2fx\n", n, step, x * 1e3, y * 1e3, x / y);
        };
        line("full paint", a.Paint, b.Paint);
        line("100 page-downs+paint", a.Pages, b.Pages);
        line("last record+paint", a.Last, b.Last);
        ours.push_back(a);
    }
    if (ours.size() >= 2) {
        const Times& s = ours.front();
        const Times& l = ours.back();
        std::printf("data grid, %d vs %d records: paint %.2fx, page-downs %.2fx, last %.2fx\n", sizes.back(),
                    sizes.front(), l.Paint / s.Paint, l.Pages / s.Pages, l.Last / s.Last);
    }
    return 0;
}
