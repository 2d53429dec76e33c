// The bookmark list: binary search in record order with a one-entry cache, selection of the
// current row, and the operations that walk the data set (select all, delete, refresh).

#include "lib/toolscore/PlatformEh.h"
#include "lib/toolscore/ToolCtrlsEhData.h"
#include "platform/db/DB.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>

namespace {
const char* const kClosedDataSet = "Cannot perform this operation on a closed dataset";
}

TBMListEh::~TBMListEh() {
    // Telling the owner may raise (it repaints): reported, not passed on.
    DestructorCleanup(this, [this] {
        Clear();
        UpdateOwnerState();
    });
}

void TBMListEh::CheckIndex(int Index, int Last) const {
    if (Index < 0 || Index > Last)
        throw EListError(Format(QStringLiteral("List index out of bounds (%d)"), {Index}));
}

const TBookmark& TBMListEh::GetItem(int Index) const {
    CheckIndex(Index, Count() - 1);
    return FList[size_t(Index)];
}

void TBMListEh::SetItem(int Index, const TBookmark& Bookmark) {
    CheckIndex(Index, Count() - 1);
    FList[size_t(Index)] = Bookmark;
    FCacheIndex = -1;
    FCache.clear();
}

void TBMListEh::RaiseListError(const String& Msg) {
    throw Exception(Msg);
}

void TBMListEh::DropFindCache(const TBookmark&) {
    FCacheIndex = -1;
    FCache.clear();
    FCacheFind = false;
}

int TBMListEh::CompareTwoBookmarks(const TBookmark& Bookmark1, const TBookmark& Bookmark2) {
    return CompareRecordBookmarks(DataSet(), Bookmark1, Bookmark2);
}

bool TBMListEh::Find(const TBookmark& Bookmark, int& Index) {
    // Every change of the list empties the cache, so an entry always describes the current list.
    if (FCacheIndex != -1 && FCache == Bookmark) {
        Index = FCacheIndex;
        return FCacheFind;
    }
    bool found = false;
    int lo = 0, hi = Count() - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c = CompareTwoBookmarks(FList[size_t(mid)], Bookmark);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                lo = mid;
                found = true;
            }
        }
    }
    Index = lo;
    FCache = Bookmark;
    FCacheIndex = Index;
    FCacheFind = found;
    return found;
}

int TBMListEh::IndexOf(const TBookmark& Bookmark) {
    int index = -1;
    return Find(Bookmark, index) ? index : -1;
}

void TBMListEh::InsertItem(int Index, const TBookmark& Bookmark) {
    CheckIndex(Index, Count());
    FList.insert(FList.begin() + Index, Bookmark);
    DropFindCache(Bookmark);
}

void TBMListEh::DeleteItem(int Index) {
    CheckIndex(Index, Count() - 1);
    const TBookmark removed = std::move(FList[size_t(Index)]);
    FList.erase(FList.begin() + Index);
    DropFindCache(removed);
}

void TBMListEh::Clear() {
    if (FList.empty()) return;
    FList.clear();
    FCacheIndex = -1;
    FCache.clear();
    FCacheFind = false;
    UpdateOwnerState();
    NotifyListChanged();
}

TBookmark TBMListEh::CurrentBookmark() {
    if (!FLinkActive) RaiseListError(QString::fromLatin1(kClosedDataSet));
    TDataSet* ds = DataSet();
    if (!ds) RaiseListError(QString::fromLatin1(kClosedDataSet));
    return ds->GetBookmark();
}

bool TBMListEh::CurrentRowSelected() {
    int index = 0;
    return Find(CurrentBookmark(), index);
}

void TBMListEh::WriteCurrentRowSelected(bool Value) {
    const TBookmark current = CurrentBookmark();
    // No current record (an empty data set, a record not yet posted): nothing to select.
    if (current.empty()) return;
    int index = 0;
    if (Find(current, index) == Value) return;
    if (Value)
        InsertItem(index, current);
    else
        DeleteItem(index);
}

TDataSet* TBMListEh::CheckedDataSet() {
    TDataSet* ds = DataSet();
    if (!ds) RaiseListError(QString::fromLatin1(kClosedDataSet));
    return ds;
}

void TBMListEh::SelectAll() {
    if (!FLinkActive) return;
    TDataSet* ds = CheckedDataSet();
    ds->DisableControls();
    try {
        const TBookmark start = ds->GetBookmark();
        ds->First();
        while (!ds->Eof()) {
            WriteCurrentRowSelected(true);
            ds->Next();
        }
        if (!start.empty() && ds->BookmarkValid(start)) ds->GotoBookmark(start);
    } catch (...) {
        ds->EnableControls();
        throw;
    }
    ds->EnableControls();
}

// The edit under way is posted first (as the first move to a listed record would), and the
// records that are gone since they were selected, by that post or through another table over
// the data, leave the list before anything is deleted. A record a handler deletes meanwhile
// leaves it too.
void TBMListEh::Delete() {
    TDataSet* ds = CheckedDataSet();
    ds->DisableControls();
    try {
        ds->CheckBrowseMode();
        DropGone();
        // The handlers of a deletion may change the list (its owner lets the deleted record go,
        // or selects another): the records listed now are the ones deleted, and each entry is
        // found again by its bookmark, never taken by its old position.
        const std::vector<TBookmark> listed = FList;
        for (size_t i = listed.size(); i-- > 0;) {
            const TBookmark& bm = listed[i];
            if (ds->BookmarkValid(bm)) {
                ds->GotoBookmark(bm);
                ds->Delete();
            }
            if (i < FList.size() && FList[i] == bm) {
                DeleteItem(int(i));
            } else if (const auto it = std::find(FList.begin(), FList.end(), bm); it != FList.end()) {
                DeleteItem(int(it - FList.begin()));
            }
        }
    } catch (...) {
        ds->EnableControls();
        UpdateOwnerState();
        throw;
    }
    ds->EnableControls();
    UpdateOwnerState();
}

// The entries the data set no longer accepts leave together (a filter may hide thousands of
// selected records), then each is told of, from the last to the first.
bool TBMListEh::DropGoneEntries() {
    TDataSet* ds = CheckedDataSet();
    std::vector<char> valid(FList.size());
    for (size_t i = FList.size(); i-- > 0;)
        valid[i] = ds->BookmarkValid(FList[i]);
    std::vector<TBookmark> kept, gone;
    kept.reserve(FList.size());
    for (size_t i = 0; i < FList.size(); ++i)
        (valid[i] ? kept : gone).push_back(std::move(FList[i]));
    FList = std::move(kept);
    for (size_t i = gone.size(); i-- > 0;)
        DropFindCache(gone[i]);
    return !gone.empty();
}

bool TBMListEh::DropGone() {
    if (!DropGoneEntries()) return false;
    UpdateOwnerState();
    NotifyListChanged();
    return true;
}

bool TBMListEh::Refresh() {
    TDataSet* ds = CheckedDataSet();
    bool dropped = false, reordered = false;
    auto finish = [&] {
        UpdateOwnerState();
        if (ds->Active()) ds->UpdateCursorPos();
        if (dropped || reordered) NotifyListChanged();
    };
    try {
        ds->CheckBrowseMode();
        dropped = DropGoneEntries();
        // Bookmarks that name records keep them through a sort: the list takes their new order.
        // A memory table tells each one's row at once; elsewhere the data set compares them.
        IMemTableEh* mt = nullptr;
        if (Supports<IMemTableEh>(ds, &mt) && mt) {
            std::vector<std::pair<int, size_t>> rows(FList.size());
            for (size_t i = 0; i < FList.size(); ++i)
                rows[i] = {mt->InstantReadIndexOfBookmark(FList[i]), i};
            if (!std::is_sorted(rows.begin(), rows.end())) {
                std::sort(rows.begin(), rows.end());
                std::vector<TBookmark> ordered;
                ordered.reserve(FList.size());
                for (const auto& r : rows)
                    ordered.push_back(std::move(FList[r.second]));
                FList = std::move(ordered);
                DropFindCache(TBookmark());
                reordered = true;
            }
        } else {
            // Sorted aside, so that a comparison that fails leaves every entry in place.
            for (int i = 1; i < Count(); ++i)
                if (CompareTwoBookmarks(FList[size_t(i - 1)], FList[size_t(i)]) > 0) {
                    std::vector<TBookmark> sorted = FList;
                    std::stable_sort(sorted.begin(), sorted.end(),
                                     [this](const TBookmark& A, const TBookmark& B) {
                                         return CompareTwoBookmarks(A, B) < 0;
                                     });
                    FList.swap(sorted);
                    DropFindCache(TBookmark());
                    reordered = true;
                    break;
                }
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
    return dropped;
}

void TBMListEh::QuickSort(int L, int R, TDataSet* DataSet, const TCompareFunc& Compare) {
    int i = L;
    do {
        i = L;
        int j = R;
        int p = (L + R) >> 1;
        do {
            // The bounds only matter for a comparison that is not a consistent order.
            while (i < R && Compare(this, DataSet, i, p) < 0)
                ++i;
            while (j > L && Compare(this, DataSet, j, p) > 0)
                --j;
            if (i <= j) {
                if (i != j) std::swap(FList[size_t(i)], FList[size_t(j)]);
                if (p == i)
                    p = j;
                else if (p == j)
                    p = i;
                ++i;
                --j;
            }
        } while (i <= j);
        if (L < j) QuickSort(L, j, DataSet, Compare);
        L = i;
    } while (i < R);
}

void TBMListEh::CustomSort(TDataSet* DataSet, const TCompareFunc& Compare) {
    if (Count() < 2 || !Compare) return;
    FCacheIndex = -1;
    FCache.clear();
    QuickSort(0, Count() - 1, DataSet, Compare);
}

void TBMListEh::ResetForLink(bool Active) {
    Clear();
    UpdateOwnerState();
    FLinkActive = Active;
}
