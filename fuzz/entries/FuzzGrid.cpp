// The data grid's outside inputs: a filter text typed into a column's filter cell, a search
// text, the words of a stored column layout and the two import forms (plain text and the tagged
// form). One grid over a small table serves every input; each entry puts back what it changed.

#include "fuzz/FuzzEntries.h"

#include "lib/dbgrid/DBGridEh.h"
#include "lib/dbgrid/DBGridEhCenter.h"
#include "lib/dbgrid/DBGridEhFilter.h"
#include "lib/dbgrid/DBGridEhImpExp.h"
#include "lib/dbgrid/DBGridEhSearch.h"
#include "lib/memtable/MemTableEh.h"
#include "platform/classes/IniFiles.h"
#include "platform/ui/Forms.h"

#include <QFile>

namespace kvt_fuzz {

namespace {

struct GridWorld {
    TForm* Form = nullptr;
    TDBGridEh* Grid = nullptr;
    TMemTableEh* Table = nullptr;
    TDataSource* Source = nullptr;

    GridWorld() {
        Form = new TForm(nullptr);
        Form->SetBounds(0, 0, 520, 300);
        Table = Create<TMemTableEh>(Form);
        Table->FieldDefs()->Add(QStringLiteral("ID"), ftInteger);
        Table->FieldDefs()->Add(QStringLiteral("Name"), ftString, 20);
        Table->FieldDefs()->Add(QStringLiteral("Qty"), ftInteger);
        Table->FieldDefs()->Add(QStringLiteral("Price"), ftFloat);
        Table->FieldDefs()->Add(QStringLiteral("Born"), ftDateTime);
        Table->CreateDataSet();
        Fill();
        Source = Create<TDataSource>(Form);
        Source->SetDataSet(Table);
        Grid = Create<TDBGridEh>(Form);
        Grid->SetName(QStringLiteral("G"));
        Grid->SetParent(Form);
        Grid->SetBounds(0, 0, 500, 280);
        Grid->SetOptions(Grid->Options() + TDBGridOptions{dgEditing});
        Grid->SetDataSource(Source);
        Form->Show();
        // An import error question is answered by going on.
        SetImportErrorQuery([](const String&) { return int(mrYes); });
    }
    // Five records with texts, numbers and dates to match against.
    void Fill() {
        const struct {
            const char* Name;
            int Qty;
            double Price;
        } rows[] = {{"Иванов", 3, 0.5},
                    {"smith", 0, 1e-3},
                    {"O'Neil, Jr.", -7, 12345.678},
                    {"a(b)c", 42, 0.30000000000000004},
                    {"", 1, -2.5}};
        int id = 1;
        for (const auto& r : rows) {
            Table->AppendRecord({Variant(id), Variant(QString::fromUtf8(r.Name)), Variant(r.Qty),
                                 Variant(r.Price), Variant(TDateTime(45000.25 + id))});
            ++id;
        }
        Table->First();
    }
    // Back to the five records, unfiltered, in browse state.
    void Reset() {
        if (Table->State() != dsBrowse) Table->Cancel();
        Table->SetFiltered(false);
        Table->SetFilter(String());
        if (Table->RecordCount() != 5) {
            Table->EmptyTable();
            Fill();
        }
        Table->First();
    }
    int Count() {
        int n = 0;
        Table->DisableControls();
        for (Table->First(); !Table->Eof(); Table->Next())
            ++n;
        Table->First();
        Table->EnableControls();
        return n;
    }
};

GridWorld& World() {
    static GridWorld* w = new GridWorld; // lives as long as the process: the fuzzer never ends it
    return *w;
}

String Utf8(const uint8_t* Data, size_t Size) {
    return QString::fromUtf8(reinterpret_cast<const char*>(Data), qsizetype(Size));
}

} // namespace

// A filter text typed into a column's filter cell. What the column accepts is shown in a form
// that reads back to the same condition, and the condition the grid hands to the data set is one
// its parser takes. A text the column refuses leaves its filter as it was.
void GridFilter(const uint8_t* Data, size_t Size) {
    GridWorld& w = World();
    w.Reset();
    if (Size == 0) return;
    TColumnEh* column = w.Grid->Columns()->Columns(1 + Data[0] % 4); // Name, Qty, Price or Born
    const String text = Utf8(Data + 1, Size - 1);
    TSTColumnFilterEh* filter = column->STFilter();
    filter->Clear();
    filter->ParseExpressionStr(QStringLiteral("<> Null"));
    const String before = filter->ExpressionStr();
    bool accepted = true;
    try {
        filter->ParseExpressionStr(text);
    } catch (const Exception&) {
        accepted = false;
    }
    if (!accepted) {
        Check(filter->ExpressionStr() == before, "a refused filter text changed the column's filter");
        filter->Clear();
        return;
    }
    const String condition = STFilterGridFilterString(w.Grid);
    const String shown = filter->ExpressionStr();
    try {
        filter->ParseExpressionStr(shown);
    } catch (const Exception&) {
        Check(false, "the shown filter text is refused when typed back");
    }
    Check(STFilterGridFilterString(w.Grid) == condition,
          "the shown filter text reads back to another condition");
    try {
        w.Table->SetFilter(condition);
        w.Table->SetFiltered(true);
        Check(w.Count() <= 5, "a filter shows more rows than the table holds");
    } catch (const Exception&) {
        Check(false, "the data set refuses the grid's filter condition");
    }
    filter->Clear();
    w.Reset();
    Check(w.Count() == 5, "filtering changed the table");
}

// A search text, found through every column from the top. A hit is a cell that holds the text;
// no hit leaves the current record; the search filter keeps only records that hold the text and
// gives every record back when it is removed.
void GridSearch(const uint8_t* Data, size_t Size) {
    GridWorld& w = World();
    w.Reset();
    const String text = Utf8(Data, Size);
    w.Table->Last();
    const TBookmark start = w.Table->Bookmark();
    const bool found =
        w.Grid->LocateText(w.Grid, String(), text, TLocateTextOptionsEh{ltoCaseInsensitiveEh, ltoAllFieldsEh},
                           ltdAllEh, ltmAnyPartEh, lttInAllNodesEh);
    const auto holds = [&] {
        for (int i = 0; i < w.Grid->Columns()->Count(); ++i)
            if (TField* f = w.Grid->Columns()->Columns(i)->Field();
                f && f->AsString().contains(text, Qt::CaseInsensitive))
                return true;
        return false;
    };
    if (found)
        Check(holds(), "the search stopped on a record that does not hold the text");
    else
        Check(w.Table->CompareBookmarks(w.Table->Bookmark(), start) == 0,
              "a search without a hit moved the record");
    try {
        w.Grid->ApplySearchFilter(text);
        w.Table->DisableControls();
        for (w.Table->First(); !w.Table->Eof(); w.Table->Next())
            Check(text.isEmpty() || holds(), "the search filter keeps a record without the text");
        w.Table->EnableControls();
    } catch (const Exception&) {
        w.Table->EnableControls();
    }
    w.Grid->CancelSearchFilter();
    Check(w.Count() == 5, "removing the search filter did not give every record back");
}

// The words stored for the grid's columns (one line of input per column, then the grid's own
// line). Damaged words are skipped; the columns stay whole; a layout read and stored again reads
// back to the same layout.
void GridLayout(const uint8_t* Data, size_t Size) {
    GridWorld& w = World();
    w.Reset();
    const QStringList lines = Utf8(Data, Size).split(QLatin1Char('\n'));
    const char* const keys[] = {"G.ID", "G.Name", "G.Qty", "G.Price", "G.Born", "(Default)"};
    const std::string path = ScratchFile("grid_layout.ini", nullptr, 0);
    const String file = QString::fromStdString(path);
    {
        TMemIniFile ini(file);
        for (int i = 0; i < lines.size() && i < 6; ++i)
            ini.WriteString(QStringLiteral("S"), QString::fromLatin1(keys[i]), lines[i]);
        ini.UpdateFile();
    }
    const int columns = w.Grid->Columns()->Count();
    const TDBGridEhRestoreParams all{grpColIndexEh,      grpColWidthsEh,           grpSortMarkerEh,
                                     grpColVisibleEh,    grpRowHeightEh,           grpDropDownRowsEh,
                                     grpDropDownWidthEh, grpRowPanelColPlacementEh};
    try {
        w.Grid->RestoreGridLayoutIni(file, QStringLiteral("S"), all);
    } catch (const Exception&) {
    }
    Check(w.Grid->Columns()->Count() == columns, "a stored layout changed the number of columns");
    for (int i = 0; i < columns; ++i)
        Check(w.Grid->Columns()->Columns(i)->Width() >= 0, "a stored layout gave a column a negative width");
    Check(w.Grid->RowHeight() >= 0, "a stored layout gave a negative row height");
    // Stored, read and stored again: the same words.
    const auto stored = [&] {
        QFile::remove(file);
        w.Grid->SaveGridLayoutIni(file, QStringLiteral("T"), true);
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    };
    const QByteArray first = stored();
    w.Grid->RestoreGridLayoutIni(file, QStringLiteral("T"), all);
    Check(stored() == first, "a stored layout does not read back to itself");
    // Back to the plain columns for the next input.
    w.Grid->Columns()->SetState(csDefault);
    w.Grid->SetRowHeight(0);
}

// The input imported into the grid at its first record as plain text and as the tagged form.
// An import either writes what it can or is refused with the project's exception; the table
// is left in browse state with every record readable.
void GridImport(const uint8_t* Data, size_t Size) {
    GridWorld& w = World();
    const auto feed = [&](auto* Import) {
        w.Reset();
        w.Grid->SetSelectedIndex(0);
        TMemoryStream s;
        if (Size) s.WriteBuffer(Data, Integer(Size));
        try {
            Import->SetDBGridEh(w.Grid);
            Import->ImportFromStream(&s, false);
        } catch (const Exception&) {
        }
        Check(w.Table->State() == dsBrowse, "an import left the table editing");
        Check(w.Count() == w.Table->RecordCount(),
              "after an import the table counts other rows than it holds");
    };
    {
        TDBGridEhImportAsText text;
        feed(&text);
    }
    {
        TDBGridEhImportAsVCLDBIF tagged;
        feed(&tagged);
    }
    w.Reset();
}

} // namespace kvt_fuzz
