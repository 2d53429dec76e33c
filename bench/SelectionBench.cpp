// The data grid's selections over a memory table as the rows grow: what a user does to many
// selected rows should cost in proportion to them. Per size n (ID, Kind = ID mod 20):
//   - drag: a rectangle's corner dragged from the first row to the last, 8 rows a step (as the
//     mouse held below the grid moves it);
//   - sort: n/2 selected records (every other one) kept through a sort by Kind, then by ID
//     descending;
//   - filter: the same selection kept through a filter that hides a tenth of the records of a
//     sorted view (the hidden ones leave the selection).
// Each step is timed with the selection and, beside it, without one (the table's own sorting
// and filtering); the table printed at the end gives the milliseconds and each one's growth from
// the size before (2.0x is linear for sizes that double).
//
//     selection_bench [sizes...]      (default: 25000 50000 100000)

#include "lib/dbgrid/DBGridEh.h"
#include "lib/dbgrid/DBGridEhSelection.h"
#include "lib/memtable/MemTableEh.h"
#include "platform/rtl/TryFinally.h"
#include "platform/ui/Forms.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

double Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Side {
    TForm* Form = new TForm(nullptr);
    TMemTableEh* Table = nullptr;
    TDBGridEh* Grid = nullptr;
    IMemTableEh* MemTable = nullptr;

    explicit Side(int Rows) {
        Table = Create<TMemTableEh>(Form);
        Table->FieldDefs()->Add(QStringLiteral("ID"), ftInteger);
        Table->FieldDefs()->Add(QStringLiteral("Kind"), ftInteger);
        Table->CreateDataSet();
        Table->DisableControls();
        for (int i = 0; i < Rows; ++i)
            Table->AppendRecord({Variant(i), Variant(i % 20)});
        Table->First();
        Table->EnableControls();
        auto* source = new TDataSource(Form);
        source->SetDataSet(Table);
        Grid = Create<TDBGridEh>(Form);
        Grid->SetParent(Form);
        Grid->SetBounds(0, 0, 400, 300);
        Grid->SetOptions(Grid->Options() + TDBGridOptions{dgMultiSelect});
        Grid->SetDataSource(source);
        for (const char* f : {"ID", "Kind"})
            Grid->Columns()->Add()->SetFieldName(QString::fromLatin1(f));
        Form->Show();
        QApplication::processEvents();
        Supports<IMemTableEh>(Table, &MemTable);
    }
    TBookmark At(int Row) {
        MemTable->InstantReadEnter(Row);
        const TBookmark bm = Table->Bookmark();
        MemTable->InstantReadLeave();
        return bm;
    }
    void SelectEveryOther() {
        Table->DisableControls();
        for (Table->First(); !Table->Eof(); Table->Next())
            if (Table->RecNo() % 2 == 1) Grid->SelectedRows()->SetCurrentRowSelected(true);
        Table->First();
        Table->EnableControls();
    }
};

struct Figures {
    int Rows = 0;
    double Drag = 0, Sort = 0, SortAlone = 0, Filter = 0, FilterAlone = 0;
    int KeptAfterSort = 0, KeptAfterFilter = 0;
};

// Freeing the form may run handlers that raise: not a destructor's work.
template <class Body> void WithSide(int Rows, Body&& Run) {
    Side s(Rows);
    TryFinally([&] { Run(s); }, [&] { s.Form->Free(); });
}

double SortSteps(Side& S) {
    const double t = Seconds();
    S.Table->SetSortOrder(QStringLiteral("Kind"));
    S.Table->SetSortOrder(QStringLiteral("ID DESC"));
    return Seconds() - t;
}

double FilterStep(Side& S) {
    S.Table->SetSortOrder(QStringLiteral("Kind"));
    const double t = Seconds();
    S.Table->SetFilter(QStringLiteral("Kind <> 4 and Kind <> 13"));
    S.Table->SetFiltered(true);
    return Seconds() - t;
}

Figures Run(int Rows) {
    Figures f;
    f.Rows = Rows;
    WithSide(Rows, [&](Side& s) {
        const double t = Seconds();
        s.Grid->Selection()->Rect()->Select(0, s.At(0), false);
        for (int r = 8; r < Rows; r += 8)
            s.Grid->Selection()->Rect()->Select(1, s.At(r), true);
        f.Drag = Seconds() - t;
    });
    WithSide(Rows, [&](Side& s) {
        f.SortAlone = SortSteps(s);
        f.FilterAlone = FilterStep(s);
    });
    WithSide(Rows, [&](Side& s) {
        s.SelectEveryOther();
        f.Sort = SortSteps(s);
        f.KeptAfterSort = s.Grid->SelectedRows()->Count();
        f.Filter = FilterStep(s);
        f.KeptAfterFilter = s.Grid->SelectedRows()->Count();
    });
    return f;
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        if (int n = std::atoi(argv[i]); n > 0) sizes.push_back(n);
    if (sizes.empty()) sizes = {25000, 50000, 100000};
    std::vector<Figures> runs;
    int failed = 0;
    for (int n : sizes) {
        runs.push_back(Run(n));
        // Every other record stays selected through the sorts; the filter takes 2 kinds of 20.
        if (runs.back().KeptAfterSort != (n + 1) / 2 ||
            runs.back().KeptAfterFilter >= runs.back().KeptAfterSort) {
            std::fprintf(stderr, "%d rows: the selection kept %d, then %d records\n", n,
                         runs.back().KeptAfterSort, runs.back().KeptAfterFilter);
            failed = 1;
        }
    }
    std::printf("%10s %12s %12s %12s %12s %12s\n", "rows", "drag ms", "sort ms", "(alone)", "filter ms",
                "(alone)");
    for (size_t i = 0; i < runs.size(); ++i) {
        const Figures& f = runs[i];
        std::printf("%10d %12.1f %12.1f %12.1f %12.1f %12.1f\n", f.Rows, f.Drag * 1e3, f.Sort * 1e3,
                    f.SortAlone * 1e3, f.Filter * 1e3, f.FilterAlone * 1e3);
        if (i > 0) {
            const Figures& p = runs[i - 1];
            std::printf("%10s %11.1fx %11.1fx %11.1fx %11.1fx %11.1fx\n", "growth", f.Drag / p.Drag,
                        f.Sort / p.Sort, f.SortAlone / p.SortAlone, f.Filter / p.Filter,
                        f.FilterAlone / p.FilterAlone);
        }
    }
    return failed;
}
