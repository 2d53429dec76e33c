// TStrings and TStringList.

#include "platform/classes/Classes.h"
#include "platform/classes/MergeSort.h"
#include "platform/rtl/SysUtils.h"

#include <memory>
#include <numeric>

namespace {
// Message templates for Error, which fills in "%d"; the first two have no "%d", so callers pass 0.
const String kSortedListError = QStringLiteral("Operation not allowed on sorted list");
const String kDuplicateString = QStringLiteral("String list does not allow duplicates");
const String kListIndexError = QStringLiteral("List index out of bounds (%d)");

// Only code points 1 to 32 count, so NUL, which ch() in SetDelimitedText returns past the end,
// never counts as blank and the skipping loops stop at the end of the text.
bool IsBlankOrControl(QChar c) {
    return c.unicode() >= 1 && c.unicode() <= ' ';
}

// Wraps s in quote and doubles each quote inside, e.g. a"b becomes "a""b"; SetDelimitedText reads
// the doubled quote back as one.
String QuoteWith(const String& s, QChar quote) {
    String r;
    r.reserve(s.size() + 2);
    r += quote;
    for (QChar c : s) {
        if (c == quote) r += quote;
        r += c;
    }
    r += quote;
    return r;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// TStrings

void TStrings::Error(const String& Msg, int Data) {
    // Replaces every "%d" in a copy of Msg with Data, e.g. "List index out of bounds (%d)" with 7
    // gives "List index out of bounds (7)", and always throws.
    throw EStringListError(String(Msg).replace(QLatin1String("%d"), QString::number(Data)));
}

// The base list keeps no objects: GetObject answers null and PutObject discards, so the
// object-handling members below still run and store nothing.
TObject* TStrings::GetObject(int) const {
    return nullptr;
}

// Replaces a line through Delete and InsertObject, carrying the old line's object over to the new
// one.
void TStrings::Put(int Index, const String& S) {
    TObject* temp = GetObject(Index);
    Delete(Index);
    InsertObject(Index, S, temp);
}

void TStrings::PutObject(int, TObject*) {}

int TStrings::Add(const String& S) {
    const int result = GetCount();
    Insert(result, S);
    return result;
}

int TStrings::AddObject(const String& S, TObject* AObject) {
    const int result = Add(S);
    PutObject(result, AObject);
    return result;
}

// Adds each line together with the same object pointer, inside one update so listeners see a
// single change; the catch closes the update before rethrowing so the count stays balanced.
void TStrings::AddStrings(TStrings* Strings) {
    if (!Strings) return;
    BeginUpdate();
    try {
        for (int i = 0; i < Strings->Count(); ++i)
            AddObject(Strings->Get(i), Strings->GetObject(i));
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TStrings::InsertObject(int Index, const String& S, TObject* AObject) {
    Insert(Index, S);
    PutObject(Index, AObject);
}

// Swaps texts and objects through Put and PutObject; tempString and tempObject keep Index1's
// values before they are overwritten.
void TStrings::Exchange(int Index1, int Index2) {
    BeginUpdate();
    try {
        TObject* tempObject = GetObject(Index1);
        const String tempString = Get(Index1);
        Put(Index1, Get(Index2));
        PutObject(Index1, GetObject(Index2));
        Put(Index2, tempString);
        PutObject(Index2, tempObject);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TStrings::Move(int CurIndex, int NewIndex) {
    if (CurIndex == NewIndex) return;
    BeginUpdate();
    try {
        const String tempString = Get(CurIndex);
        TObject* tempObject = GetObject(CurIndex);
        PutObject(CurIndex, nullptr); // an owning list must not free it on Delete
        Delete(CurIndex);
        InsertObject(NewIndex, tempString, tempObject);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// Linear scan with CompareStrings, which ignores case in the base class; answers the first match
// or -1.
int TStrings::IndexOf(const String& S) const {
    for (int i = 0; i < GetCount(); ++i)
        if (CompareStrings(Get(i), S) == 0) return i;
    return -1;
}

// Only the text before the first separator is compared: with '=', "Key=1" matches "key", but a
// line "Key" without a separator never matches.
int TStrings::IndexOfName(const String& Name) const {
    for (int i = 0; i < GetCount(); ++i) {
        const String s = Get(i);
        const int p = int(s.indexOf(FNameValueSeparator));
        if (p >= 0 && CompareStrings(s.left(p), Name) == 0) return i;
    }
    return -1;
}

int TStrings::IndexOfObject(TObject* AObject) const {
    for (int i = 0; i < GetCount(); ++i)
        if (GetObject(i) == AObject) return i;
    return -1;
}

// Compares the count and then each line with exact, case-sensitive equality; objects and list
// settings are not compared.
bool TStrings::Equals(TStrings* Strings) const {
    if (!Strings || Strings->GetCount() != GetCount()) return false;
    for (int i = 0; i < GetCount(); ++i)
        if (Get(i) != Strings->Get(i)) return false;
    return true;
}

String TStrings::Names(int Index) const {
    const String s = Get(Index);
    const int p = int(s.indexOf(FNameValueSeparator));
    return p >= 0 ? s.left(p) : String();
}

String TStrings::Values(const String& Name) const {
    const int i = IndexOfName(Name);
    return i >= 0 ? ValueFromIndex(i) : String();
}

// A non-empty Value rewrites the whole "Name=Value" line, appending an empty line first when the
// name is new; an empty Value deletes the line, and does nothing when the name is absent.
void TStrings::SetValues(const String& Name, const String& Value) {
    int i = IndexOfName(Name);
    if (!Value.isEmpty()) {
        if (i < 0) i = Add(String());
        Put(i, Name + FNameValueSeparator + Value);
    } else if (i >= 0) {
        Delete(i);
    }
}

// Answers the text after the first separator, so "a=b=c" gives "b=c"; a negative index, as
// IndexOfName answers for a missing name, gives "".
String TStrings::ValueFromIndex(int Index) const {
    if (Index < 0) return String();
    const String s = Get(Index);
    const int p = int(s.indexOf(FNameValueSeparator));
    return p >= 0 ? s.mid(p + 1) : String();
}

// A negative Index appends a line; its name comes from that new empty line, so it becomes
// "=Value".
void TStrings::SetValueFromIndex(int Index, const String& Value) {
    if (!Value.isEmpty()) {
        if (Index < 0) Index = Add(String());
        Put(Index, Names(Index) + FNameValueSeparator + Value);
    } else if (Index >= 0) {
        Delete(Index);
    }
}

// Puts FLineBreak between lines and, with FTrailingLineBreak, after the last too: ["a","b"] gives
// "a\nb\n" or "a\nb"; an empty list gives "".
String TStrings::GetText() const {
    String result;
    const int count = GetCount();
    for (int i = 0; i < count; ++i) {
        result += Get(i);
        if (FTrailingLineBreak || i < count - 1) result += FLineBreak;
    }
    return result;
}

void TStrings::SetText(const String& Value) {
    BeginUpdate();
    try {
        Clear();
        const qsizetype n = Value.size();
        qsizetype p = 0;
        // "\r\n" and an empty line break choose the lenient split; any other break is matched
        // exactly.
        if (FLineBreak == QLatin1String("\r\n") || FLineBreak.isEmpty()) {
            // CR, LF and CR LF each end a line.
            while (p < n) {
                const qsizetype start = p;
                while (p < n && Value[p] != '\r' && Value[p] != '\n')
                    ++p;
                Add(Value.mid(start, p - start));
                // CR LF counts as one break but LF CR as two, so "a\n\rb" gives "a", "" and "b"; a
                // break at the very end adds no empty line.
                if (p < n && Value[p] == '\r') ++p;
                if (p < n && Value[p] == '\n') ++p;
            }
        } else {
            // Exact split: with ";" the text "a;;b;" gives "a", "" and "b", the trailing separator
            // adding no empty item.
            while (p < n) {
                qsizetype q = Value.indexOf(FLineBreak, p);
                if (q < 0) q = n;
                Add(Value.mid(p, q - p));
                p = q < n ? q + FLineBreak.size() : n;
            }
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// With ',' and '"', the lines `a b` and `c` give `"a b",c`.
String TStrings::DelimitedText() const {
    const int count = GetCount();
    // A single empty line would otherwise give "", which SetDelimitedText reads as no lines; two
    // quote chars read back as one empty item.
    if (count == 1 && Get(0).isEmpty()) return String(2, FQuoteChar);
    String result;
    for (int i = 0; i < count; ++i) {
        String s = Get(i);
        // Quoted when a NUL-free prefix reaches a quote, the delimiter or (not strict) a blank.
        for (QChar c : s) {
            if (c.unicode() == 0) break;
            if (c == FQuoteChar || c == FDelimiter || (!FStrictDelimiter && IsBlankOrControl(c))) {
                s = QuoteWith(s, FQuoteChar);
                break;
            }
        }
        if (i > 0) result += FDelimiter;
        result += s;
    }
    return result;
}

void TStrings::SetDelimitedText(const String& Value) {
    // The text ends at a NUL, as the platform reads it.
    const qsizetype nul = Value.indexOf(QChar(0));
    const String v = nul >= 0 ? Value.left(nul) : Value;
    const qsizetype n = v.size();
    // Past the end ch() answers NUL, which none of the tests below match, so the loops can look
    // ahead without bounds checks.
    auto ch = [&](qsizetype i) { return i < n ? v[i] : QChar(0); };

    BeginUpdate();
    try {
        Clear();
        // Not strict, with ',' and '"': ` a, "b ""c""" ,d,` gives a, b "c", d and a final empty
        // item; unquoted `x y` gives two items, because a blank ends an unquoted item.
        qsizetype p = 0;
        if (!FStrictDelimiter)
            while (IsBlankOrControl(ch(p)))
                ++p;
        while (p < n) {
            String s;
            if (ch(p) == FQuoteChar) {
                // Quoted item: doubled quotes stand for one; an unclosed quote runs to the end.
                ++p;
                while (p < n) {
                    const qsizetype q = v.indexOf(FQuoteChar, p);
                    if (q < 0) {
                        s += v.mid(p);
                        p = n;
                        break;
                    }
                    s += v.mid(p, q - p);
                    p = q + 1;
                    if (ch(p) == FQuoteChar) {
                        s += FQuoteChar;
                        ++p;
                    } else {
                        break;
                    }
                }
            } else {
                const qsizetype start = p;
                while (p < n && (FStrictDelimiter || ch(p).unicode() > ' ') && ch(p) != FDelimiter)
                    ++p;
                s = v.mid(start, p - start);
            }
            Add(s);
            // Blanks after an item are skipped so that a following delimiter is seen; without one,
            // the next character starts a new item.
            if (!FStrictDelimiter)
                while (IsBlankOrControl(ch(p)))
                    ++p;
            // Each delimiter ends one item, so "a,,b" gives a, "" and b.
            if (p < n && ch(p) == FDelimiter) {
                if (p + 1 >= n) Add(String()); // a trailing delimiter ends with an empty item
                do {
                    ++p;
                } while (!FStrictDelimiter && IsBlankOrControl(ch(p)));
            }
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

String TStrings::CommaText() const {
    // Always ',' and '"', not strict; the list's own settings are left alone.
    struct Restore {
        TStrings* s;
        QChar d, q;
        bool strict;
        ~Restore() {
            s->FDelimiter = d;
            s->FQuoteChar = q;
            s->FStrictDelimiter = strict;
        }
    };
    auto* self = const_cast<TStrings*>(this);
    Restore restore{self, FDelimiter, FQuoteChar, FStrictDelimiter};
    self->FDelimiter = ',';
    self->FQuoteChar = '"';
    self->FStrictDelimiter = false;
    return DelimitedText();
}

// Uses the same temporary settings as CommaText and restores them on both the normal and the
// exception path.
void TStrings::SetCommaText(const String& Value) {
    const QChar d = FDelimiter, q = FQuoteChar;
    const bool strict = FStrictDelimiter;
    FDelimiter = ',';
    FQuoteChar = '"';
    FStrictDelimiter = false;
    try {
        SetDelimitedText(Value);
    } catch (...) {
        FDelimiter = d;
        FQuoteChar = q;
        FStrictDelimiter = strict;
        throw;
    }
    FDelimiter = d;
    FQuoteChar = q;
    FStrictDelimiter = strict;
}

// Only the outermost pair reaches SetUpdateState: true is passed before the count becomes 1, and
// false after EndUpdate brings it back to 0. An unmatched EndUpdate is ignored.
void TStrings::BeginUpdate() {
    if (FUpdateCount == 0) SetUpdateState(true);
    ++FUpdateCount;
}

void TStrings::EndUpdate() {
    if (FUpdateCount <= 0) return;
    --FUpdateCount;
    if (FUpdateCount == 0) SetUpdateState(false);
}

void TStrings::SetUpdateState(bool) {}

void TStrings::LoadFromFile(const String& FileName, const TEncoding* Encoding) {
    TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(&stream, Encoding);
}

void TStrings::LoadFromStream(TStream* Stream, const TEncoding* Encoding) {
    BeginUpdate();
    try {
        // Reads from the stream's current position to its end; an empty remainder leaves the list
        // empty.
        const Int64 size = Stream->Size() - Stream->Position();
        QByteArray bytes;
        if (size > 0) {
            bytes.resize(qsizetype(size));
            Stream->ReadBuffer(bytes.data(), Integer(size));
        }
        String text;
        // Without an encoding DecodeText decides; with one, a leading preamble of that encoding is
        // dropped so it does not end up in the first line.
        if (!Encoding) {
            text = DecodeText(bytes);
        } else {
            const QByteArray preamble = Encoding->GetPreamble();
            if (!preamble.isEmpty() && bytes.startsWith(preamble)) bytes.remove(0, preamble.size());
            text = Encoding->GetString(bytes);
        }
        SetText(text);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TStrings::SaveToFile(const String& FileName, const TEncoding* Encoding) {
    TFileStream stream(FileName, fmCreate);
    SaveToStream(&stream, Encoding);
}

void TStrings::SaveToStream(TStream* Stream, const TEncoding* Encoding) {
    // The encoding is the argument, else the list's default, else TEncoding::Default(); the
    // preamble is written only with FWriteBOM, and an empty result writes nothing.
    const TEncoding* enc = Encoding ? Encoding : (FDefaultEncoding ? FDefaultEncoding : TEncoding::Default());
    QByteArray bytes = FWriteBOM ? enc->GetPreamble() : QByteArray();
    bytes += enc->GetBytes(GetText());
    if (!bytes.isEmpty()) Stream->WriteBuffer(bytes.constData(), Integer(bytes.size()));
}

// Settings are copied before the lines so the lines are taken under the source's rules; assigning
// a list to itself does nothing, and any other source goes to TPersistent::Assign.
void TStrings::Assign(TPersistent* Source) {
    if (auto* src = dynamic_cast<TStrings*>(Source)) {
        if (src == this) return;
        BeginUpdate();
        try {
            Clear();
            FDefaultEncoding = src->FDefaultEncoding;
            FNameValueSeparator = src->FNameValueSeparator;
            FQuoteChar = src->FQuoteChar;
            FDelimiter = src->FDelimiter;
            FLineBreak = src->FLineBreak;
            FStrictDelimiter = src->FStrictDelimiter;
            FTrailingLineBreak = src->FTrailingLineBreak;
            FWriteBOM = src->FWriteBOM;
            AddStrings(src);
        } catch (...) {
            EndUpdate();
            throw;
        }
        EndUpdate();
        return;
    }
    TPersistent::Assign(Source);
}

int TStrings::CompareStrings(const String& S1, const String& S2) const {
    return AnsiCompareText(S1, S2);
}

// ---------------------------------------------------------------------------------------------
// TStringList

TStringList::TStringList(TDuplicates Duplicates, bool Sorted, bool CaseSensitive)
    : FSorted(Sorted), FDuplicates(Duplicates), FCaseSensitive(CaseSensitive) {}

// Events are detached and the items swapped out first, so FList is already empty while owned
// objects are freed.
TStringList::~TStringList() {
    OnChange = nullptr;
    OnChanging = nullptr;
    if (FOwnsObjects) {
        std::vector<TStringItem> items;
        items.swap(FList);
        for (auto& item : items)
            if (item.FObject) DestructorCleanup(this, [&item] { item.FObject->Free(); });
    }
}

void TStringList::CheckIndex(int Index) const {
    if (Index < 0 || Index >= int(FList.size())) Error(kListIndexError, Index);
}

String TStringList::Get(int Index) const {
    CheckIndex(Index);
    return FList[size_t(Index)].FString;
}

TObject* TStringList::GetObject(int Index) const {
    CheckIndex(Index);
    return FList[size_t(Index)].FObject;
}

// Refused on a sorted list, because a new text could break the order Find relies on; PutObject is
// still allowed.
void TStringList::Put(int Index, const String& S) {
    if (FSorted) Error(kSortedListError, 0);
    CheckIndex(Index);
    Changing();
    FList[size_t(Index)].FString = S;
    Changed();
}

void TStringList::PutObject(int Index, TObject* AObject) {
    CheckIndex(Index);
    Changing();
    FList[size_t(Index)].FObject = AObject;
    Changed();
}

void TStringList::SetCapacity(int NewCapacity) {
    if (NewCapacity < int(FList.size()))
        Error(QStringLiteral("List capacity out of bounds (%d)"), NewCapacity);
    FList.reserve(size_t(NewCapacity));
}

int TStringList::Add(const String& S) {
    return AddObject(S, nullptr);
}

// An unsorted list appends; a sorted one inserts where Find points. On a duplicate, dupIgnore
// answers the existing index without adding (the object is not stored), dupError raises, and
// dupAccept inserts before the existing equal lines.
int TStringList::AddObject(const String& S, TObject* AObject) {
    int result;
    if (!FSorted) {
        result = int(FList.size());
    } else if (Find(S, result)) {
        switch (FDuplicates) {
        case dupIgnore:
            return result;
        case dupError:
            Error(kDuplicateString, 0);
        case dupAccept:
            break;
        }
    }
    InsertItem(result, S, AObject);
    return result;
}

void TStringList::Insert(int Index, const String& S) {
    InsertObject(Index, S, nullptr);
}

void TStringList::InsertObject(int Index, const String& S, TObject* AObject) {
    if (FSorted) Error(kSortedListError, 0);
    if (Index < 0 || Index > int(FList.size())) Error(kListIndexError, Index);
    InsertItem(Index, S, AObject);
}

void TStringList::InsertItem(int Index, const String& S, TObject* AObject) {
    Changing();
    FList.insert(FList.begin() + Index, TStringItem{S, AObject});
    Changed();
}

// The owned object is taken before the erase and freed after it, so the list is already consistent
// when Free runs.
void TStringList::Delete(int Index) {
    CheckIndex(Index);
    Changing();
    TObject* obj = FOwnsObjects ? FList[size_t(Index)].FObject : nullptr;
    FList.erase(FList.begin() + Index);
    if (obj) obj->Free();
    Changed();
}

// An empty list returns without firing Changing or Changed; otherwise the items are swapped out
// before owned objects are freed.
void TStringList::Clear() {
    if (FList.empty()) return;
    Changing();
    std::vector<TStringItem> items;
    items.swap(FList);
    if (FOwnsObjects)
        for (auto& item : items)
            if (item.FObject) item.FObject->Free();
    Changed();
}

void TStringList::ExchangeItems(int Index1, int Index2) {
    std::swap(FList[size_t(Index1)], FList[size_t(Index2)]);
}

void TStringList::Exchange(int Index1, int Index2) {
    CheckIndex(Index1);
    CheckIndex(Index2);
    Changing();
    ExchangeItems(Index1, Index2);
    Changed();
}

void TStringList::Move(int CurIndex, int NewIndex) {
    if (CurIndex == NewIndex) return;
    // Checked before anything changes, so that a refused move loses no line.
    if (FSorted) Error(kSortedListError, 0);
    CheckIndex(CurIndex);
    CheckIndex(NewIndex);
    // NewIndex < Count, so it is still a valid insertion point after TStrings::Move deletes the
    // line and the list shrinks by one.
    TStrings::Move(CurIndex, NewIndex);
}

int TStringList::IndexOf(const String& S) const {
    if (!FSorted) return TStrings::IndexOf(S);
    int result;
    return Find(S, result) ? result : -1;
}

// Index receives the insertion point of S. In [a, b, b, c] searching b with dupAccept: i=1 matches
// and h=0, then i=0 holds a and l=1, so Index=1, the first b. Without dupAccept, l = i ends the
// search at the match found. Searching b in [a, c] gives Index=1 and false.
bool TStringList::Find(const String& S, int& Index) const {
    bool result = false;
    int l = 0, h = int(FList.size()) - 1;
    while (l <= h) {
        const int i = (l + h) >> 1;
        const int c = CompareStrings(FList[size_t(i)].FString, S);
        if (c < 0) {
            l = i + 1;
        } else {
            h = i - 1;
            if (c == 0) {
                result = true;
                if (FDuplicates != dupAccept) l = i;
            }
        }
    }
    Index = l;
    return result;
}

// On a list with Sorted already set this does nothing, since CustomSort returns early; SetSorted
// therefore sorts before setting the flag.
void TStringList::Sort() {
    CustomSort([](TStringList* List, int Index1, int Index2) {
        return List->CompareStrings(List->FList[size_t(Index1)].FString, List->FList[size_t(Index2)].FString);
    });
}

void TStringList::CustomSort(TStringListSortCompare Compare) {
    // A sorted list, fewer than two items or a missing comparator leave the order unchanged and
    // fire no events.
    if (FSorted || FList.size() < 2 || !Compare) return;
    Changing();
    // The comparison sees the list unchanged (indexes of the current order) while the order is
    // computed; the result is applied in one step.
    std::vector<int> order(FList.size());
    std::iota(order.begin(), order.end(), 0);
    MergeSortVector(order, [&](int a, int b) { return Compare(this, a, b) < 0; });
    std::vector<TStringItem> sorted;
    sorted.reserve(FList.size());
    for (int i : order)
        sorted.push_back(FList[size_t(i)]);
    FList.swap(sorted);
    Changed();
}

void TStringList::SetSorted(bool Value) {
    if (FSorted == Value) return;
    if (Value) Sort();
    FSorted = Value;
}

// Clearing FSorted lets SetSorted(true) call Sort, which CustomSort would otherwise skip, so the
// lines are re-sorted under the new comparison.
void TStringList::SetCaseSensitive(bool Value) {
    if (FCaseSensitive == Value) return;
    FCaseSensitive = Value;
    if (FSorted) {
        FSorted = false;
        SetSorted(true);
    }
}

int TStringList::CompareStrings(const String& S1, const String& S2) const {
    return FCaseSensitive ? AnsiCompareStr(S1, S2) : AnsiCompareText(S1, S2);
}

// Other sources, and the list itself, go to TStrings::Assign, which copies neither the sort flag
// nor the duplicate rule.
void TStringList::Assign(TPersistent* Source) {
    auto* src = dynamic_cast<TStringList*>(Source);
    if (!src || src == this) {
        TStrings::Assign(Source);
        return;
    }
    // Take the source's ordering rules first, so that its lines go in unchanged.
    BeginUpdate();
    try {
        // The lines are then added one by one through AddObject under the copied rules, so a
        // sorted source's lines land in the same order.
        Clear();
        FCaseSensitive = src->FCaseSensitive;
        FDuplicates = src->FDuplicates;
        FSorted = src->FSorted;
        TStrings::Assign(Source);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// Silent while an update is open; SetUpdateState then fires each event once, OnChanging when the
// first BeginUpdate opens it and OnChange when the last EndUpdate closes it.
void TStringList::Changed() {
    if (UpdateCount() == 0 && OnChange) OnChange(this);
}

void TStringList::Changing() {
    if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}

void TStringList::SetUpdateState(bool Updating) {
    if (Updating)
        Changing();
    else
        Changed();
}
