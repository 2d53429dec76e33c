// The grid's built-in text search: walks the records of the grid's data set (and the listed
// columns of each) from the current cell in the asked direction, wrapping around once, and
// makes the first matching cell current. Without a match the current record is restored.
// Invariant: DisableControls is always paired with EnableControls, also when a read throws.

#include "lib/dbgrid/DBGridEhCenter.h"
#include "lib/dbgrid/DBGridEhSearch.h"
#include "lib/dbgrid/DBGridEhSelection.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TryFinally.h"
#include "platform/ui/WinApi.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <algorithm>
#include <vector>

namespace {

// Whether an Esc press is waiting for the grid. The search must not dispatch other input, so
// only pending key presses are looked at and nothing is removed.
bool EscapeWaiting(TCustomDBGridEh* Grid) {
    MSG msg;
    if (Grid->HandleAllocated() && PeekMessage(&msg, Grid->Handle(), WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE))
        return msg.wParam == VK_ESCAPE;
    return false;
}

} // namespace

bool SearchTextMatches(const String& CellText, const String& Text, TLocateTextMatchingEh Matching,
                       bool CaseInsensitive) {
    const Qt::CaseSensitivity cs = CaseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    switch (Matching) {
    case ltmAnyPartEh:
        return CellText.contains(Text, cs);
    case ltmWholeEh:
        return CellText.compare(Text, cs) == 0;
    case ltmFromBegingEh:
        return CellText.startsWith(Text, cs);
    }
    return false;
}

namespace {

// The columns compared, in order: the named field's column; else the selected columns or the
// selected rectangle's columns when the search stays inside the selection; else every visible
// column or only the current one.
std::vector<TColumnEh*> SearchColumns(TCustomDBGridEh* Grid, const String& FieldName,
                                      TLocateTextOptionsEh Options, TDBGridEhSelectionType SelType) {
    // The centre decides which columns hold values that read as text (a descendant may widen it);
    // without one the field type decides, as for the centre's own answer.
    TDBGridEhCenter* center = Grid->Center();
    auto readable = [&](TColumnEh* c) {
        return center ? center->CanColumnValueReadAsText(Grid, c) : ColumnValueReadsAsTextEh(c);
    };
    TDBGridEhSelection* sel = Grid->Selection();
    std::vector<TColumnEh*> cols;
    if (!FieldName.isEmpty()) {
        for (int i = 0; i < Grid->Columns()->Count(); ++i) {
            TColumnEh* c = Grid->Columns()->Columns(i);
            if (c->Field() && c->Field()->FieldName().compare(FieldName, Qt::CaseInsensitive) == 0) {
                cols.push_back(c);
                break;
            }
        }
    } else if (SelType == gstColumns) {
        for (int i = 0; i < sel->Columns()->Count(); ++i)
            if (readable(sel->Columns()->Columns(i))) cols.push_back(sel->Columns()->Columns(i));
    } else if (SelType == gstRectangle) {
        const int right = std::min(sel->Rect()->RightCol(), Grid->Columns()->Count() - 1);
        for (int i = std::max(0, sel->Rect()->LeftCol()); i <= right; ++i)
            if (TColumnEh* c = Grid->DataColumn(i); c->Visible() && readable(c)) cols.push_back(c);
    } else if (Options.Contains(ltoAllFieldsEh)) {
        for (int i = 0; i < Grid->VisibleColumnCount(); ++i)
            if (readable(Grid->VisibleColumn(i))) cols.push_back(Grid->VisibleColumn(i));
    } else if (TColumnEh* c = Grid->SelectedColumn()) {
        cols.push_back(c);
    }
    return cols;
}

// The walk over the searched cells: the records (the selected rows, the selected rectangle's
// records or the whole data set) and, across all fields, the columns of each record. A
// rectangle's records are its own, wherever a sort has put others between them.
class TCellWalk {
public:
    TCellWalk(TCustomDBGridEh* Grid, TDataSet* DS, TDBGridEhSelectionType SelType, bool AllFields,
              int Columns)
        : ds_(DS), allFields_(AllFields), last_(Columns - 1) {
        if (SelType == gstRecordBookmarks) {
            TBookmarkListEh* rows = Grid->SelectedRows();
            marks_.reserve(size_t(rows->Count()));
            for (int i = 0; i < rows->Count(); ++i)
                marks_.push_back(rows->Items(i));
            inMarks_ = !marks_.empty();
        } else if (SelType == gstRectangle) {
            // Taking the records may move a plain data set's cursor.
            const TBookmark here = ds_->Bookmark();
            marks_ = Grid->Selection()->Rect()->RowBookmarks();
            if (!here.empty() && !isRow(here) && ds_->BookmarkValid(here)) ds_->SetBookmark(here);
            inMarks_ = true;
        }
        if (inMarks_ && !marks_.empty()) {
            const auto it =
                std::find_if(marks_.begin(), marks_.end(), [this](const TBookmark& B) { return isRow(B); });
            if (it != marks_.end())
                markPos_ = int(it - marks_.begin());
            else
                gotoMark(0);
        }
    }

    int Pos = 0; // the column compared

    // To the first (or last) record of the walk and its first (or last) column.
    void GoStart(bool Fwd) {
        Pos = Fwd ? 0 : last_;
        endFwd_ = endBack_ = false;
        if (inMarks_) {
            if (marks_.empty())
                endFwd_ = endBack_ = true; // nothing selected is left
            else
                gotoMark(Fwd ? 0 : int(marks_.size()) - 1);
        } else if (Fwd) {
            ds_->First();
        } else {
            ds_->Last();
        }
    }
    // Only a step past the last record ends the walk: a data set that came here by First or
    // Last still shows BOF or EOF while the walk moves through the current record's cells.
    bool AtEnd(bool Fwd) const { return Fwd ? endFwd_ : endBack_; }
    // To the next cell in the direction.
    void Step(bool Fwd) {
        if (!allFields_) {
            Fwd ? nextRecord() : priorRecord();
        } else if (Fwd) {
            if (Pos < last_) {
                ++Pos;
                return;
            }
            nextRecord();
            Pos = 0;
        } else {
            if (Pos > 0) {
                --Pos;
                return;
            }
            priorRecord();
            Pos = last_;
        }
    }

private:
    bool isRow(const TBookmark& bm) const {
        return !bm.empty() && ds_->CompareBookmarks(ds_->Bookmark(), bm) == 0;
    }
    void gotoMark(int i) {
        markPos_ = i;
        ds_->SetBookmark(marks_[size_t(i)]);
    }
    void nextRecord() {
        if (inMarks_) {
            if (markPos_ < int(marks_.size()) - 1)
                gotoMark(markPos_ + 1);
            else
                endFwd_ = true;
        } else {
            ds_->Next();
            endFwd_ = ds_->Eof();
        }
    }
    void priorRecord() {
        if (inMarks_) {
            if (markPos_ > 0 && !marks_.empty())
                gotoMark(markPos_ - 1);
            else
                endBack_ = true;
        } else {
            ds_->Prior();
            endBack_ = ds_->BOF();
        }
    }

    TDataSet* ds_;
    const bool allFields_;
    const int last_;
    // The selected records walked instead of the data set (the selected rows or the rectangle's).
    bool inMarks_ = false;
    std::vector<TBookmark> marks_;
    int markPos_ = 0;
    bool endFwd_ = false, endBack_ = false;
};

} // namespace

bool LocateTextInGrid(TCustomDBGridEh* Grid, const String& FieldName, const String& Text,
                      TLocateTextOptionsEh Options, TLocateTextDirectionEh Direction,
                      TLocateTextMatchingEh Matching) {
    TDataSource* src = Grid->DataSource();
    TDataSet* ds = src ? src->DataSet() : nullptr;
    if (!ds || !ds->Active()) return false;

    const TDBGridEhSelectionType selType =
        Options.Contains(ltoInsideSelection) ? Grid->Selection()->SelectionType() : gstNon;
    const std::vector<TColumnEh*> cols = SearchColumns(Grid, FieldName, Options, selType);
    if (cols.empty() || Grid->VisibleColumnCount() == 0) return false;

    // The walk starts at the current (or last found) column, or the first one in row select.
    TDBGridSearchPanelEh* sp = Grid->SearchPanel();
    const bool panelActive = sp->Active();
    int startPos = 0;
    if (TColumnEh* start =
            Grid->DataColumn(std::max(0, panelActive ? sp->FoundColumnIndex() : Grid->SelectedIndex()))) {
        for (size_t i = 0; i < cols.size(); ++i)
            if (cols[i] == start) startPos = int(i);
    }
    if (!panelActive && Grid->Options().Contains(dgRowSelect) && FieldName.isEmpty()) startPos = 0;

    const bool forward = Direction != ltdUpEh;
    const bool caseInsensitive = Options.Contains(ltoCaseInsensitiveEh);
    auto matches = [&](TColumnEh* c) {
        String cell;
        if (Options.Contains(ltoMatchFormatEh))
            cell = c->DisplayText();
        else if (TField* f = c->Field())
            cell = f->AsString();
        return SearchTextMatches(cell, Text, Matching, caseInsensitive);
    };

    ds->DisableControls();
    // The controls are enabled again also when the walk or the data set's events raised.
    const auto walk = [&]() -> bool {
        const TBookmark saved = ds->Bookmark();
        TCellWalk cells(Grid, ds, selType, Options.Contains(ltoAllFieldsEh), int(cols.size()));
        cells.Pos = startPos;
        if (Direction == ltdAllEh)
            cells.GoStart(true);
        else
            cells.Step(forward);

        bool wrapped = false;
        bool found = false;
        while (true) {
            if (cells.AtEnd(forward) || ds->IsEmpty()) {
                if (wrapped || ds->IsEmpty()) break;
                cells.GoStart(forward);
                wrapped = true;
                if (cells.AtEnd(forward)) break;
            }
            TColumnEh* c = cols[size_t(cells.Pos)];
            if (matches(c)) {
                found = true;
                const int index = Grid->DataColOf(c);
                if (panelActive)
                    sp->SetFoundColumnIndex(index);
                else if (index >= 0)
                    Grid->SetSelectedIndex(index);
                break;
            }
            if (Options.Contains(ltoStopOnEscape) && EscapeWaiting(Grid)) break;
            cells.Step(forward);
            // A wrapped walk that comes back past its start has seen every cell.
            if (wrapped && cells.AtEnd(forward)) break;
        }
        if (!found && ds->BookmarkValid(saved)) ds->SetBookmark(saved);
        return found;
    };
    return TryFinally(walk, [ds] { ds->EnableControls(); });
}
