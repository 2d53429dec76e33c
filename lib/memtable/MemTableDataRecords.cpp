// Records, the records list with its change log, and the listener base.
#include "lib/memtable/MemTableDataEh.h"

#include "lib/memtable/MemRecordPool.h"

#include "platform/classes/ComponentStreams.h"
#include "platform/db/DB.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <unordered_map>

namespace {
// Throws EListError with the offending index in its message. The callers below use it for every
// range check on record, value and field positions.
[[noreturn]] void ListIndexError(int Index) {
    throw EListError(Format(QStringLiteral("List index out of bounds (%d)"), {Index}));
}
// Returns one shared Null Variant by reference, so fills, resizes and out-of-range reads do not
// build a fresh Null each time.
const Variant& NullValue() {
    static const Variant n = Null();
    return n;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// TRecValuesEh

namespace {
// Tags: a plain value's own type when it is below TagObject; an object reference; texts (the
// bits below say which kind); a Variant on the heap.
constexpr unsigned char TagObject = 0x40;
// An exact decimal: in the cell when its coefficient takes up to 56 bits (the scale in the low
// byte), else in a block of its own.
constexpr unsigned char TagDecInline = 0x41;
// The cell holds the address of a pool block with the full coefficient and its scale. The size
// freed must equal sizeof(TDecBlock).
constexpr unsigned char TagDecBlock = 0x42;
// The high bit marks a text, and the low bits hold the Text* flags. TagBoxed is 0xFF and so has
// this bit and every flag set, which is why each text test first rules it out.
constexpr unsigned char TagText = 0x80;
constexpr unsigned char TextWide = 1;    // the block holds UTF-16 code units, else 8-bit ones
constexpr unsigned char TextOle = 2;     // varOleStr, else varUString
constexpr unsigned char TextNoBlock = 4; // a null text: no block
constexpr unsigned char TextAnsi = 8;    // varString: the block holds its bytes
constexpr unsigned char TextInline = 16; // no block: the cell holds the length and up to 7 bytes
constexpr unsigned char TagBoxed = 0xFF;
// One of the cell's eight bytes holds the length, which leaves seven for the characters.
constexpr size_t InlineBytes = 7;

// True only for a text that owns a separate block. Boxed values, null texts and inline texts own
// none, so FreeCell must not free a block for them.
bool HasBlock(unsigned char Tag) {
    return (Tag & TagText) && Tag != TagBoxed && !(Tag & (TextNoBlock | TextInline));
}

// A short text in the cell itself: its length in characters, then its bytes.
uint64_t InlineCell(const void* Bytes, size_t Length, size_t Size) {
    // Byte 0 is the length in characters, not bytes, and the unused bytes stay zero. For example,
    // narrow "abc" gives {3,'a','b','c',0,0,0,0}, and three wide characters take 6 bytes after the
    // length byte.
    unsigned char c[8] = {(unsigned char)(Length)};
    if (Size) std::memcpy(c + 1, Bytes, Size);
    uint64_t cell;
    // The bytes are copied into the integer rather than cast. CellValue and Text read them back
    // byte by byte in the same order.
    std::memcpy(&cell, c, 8);
    return cell;
}

// A text block: its length in characters, then the characters.
struct TTextBlock {
    // Counted in characters. The block's byte size comes from this count together with the wide
    // flag, and freeing needs exactly the size allocated.
    uint32_t Length;
    // Total bytes including the 4-byte header. For example, 10 wide characters give 4 + 20 = 24,
    // which is what NewBlock allocated.
    size_t Bytes(bool Wide) const { return sizeof(uint32_t) + size_t(Length) * (Wide ? 2 : 1); }
    // The characters start directly after the header, so wide text begins 4 bytes into the block.
    const unsigned char* Chars() const { return reinterpret_cast<const unsigned char*>(this + 1); }
    unsigned char* Chars() { return reinterpret_cast<unsigned char*>(this + 1); }
};
// Keeps the header at 4 bytes, so Bytes() and NewBlock's allocation agree on the size.
static_assert(sizeof(TTextBlock) == 4);

// A block-backed cell stores the block's address as its 64-bit value.
TTextBlock* BlockOf(uint64_t Cell) {
    return reinterpret_cast<TTextBlock*>(uintptr_t(Cell));
}

TTextBlock* NewBlock(qsizetype Length, bool Wide) {
    // The length must fit the 32-bit header, so longer texts are refused before anything is
    // allocated.
    if (Length > qsizetype(UINT32_MAX)) throw std::length_error("text too long for a record");
    auto* b = static_cast<TTextBlock*>(
        MemRecordPool::AllocateSized(sizeof(TTextBlock) + size_t(Length) * (Wide ? 2 : 1)));
    // Only the length is set here; the caller copies the characters in.
    b->Length = uint32_t(Length);
    return b;
}

// The 128-bit coefficient split into its low and high halves, plus the scale. It is used when the
// coefficient needs more than 56 bits.
struct TDecBlock {
    uint64_t Lo, Hi;
    unsigned char Scale;
};

// A coefficient within [-2^55, 2^55) goes into the cell's upper 56 bits with the scale in the low
// byte. For example, 123.45 (coefficient 12345, scale 2) gives 12345<<8 | 2 = 3160322.
void MakeDecimalCell(const Decimal& d, unsigned char& Tag, uint64_t& Cell) {
    const __int128 c = d.Coef();
    if (c >= -(__int128(1) << 55) && c < (__int128(1) << 55)) {
        Tag = TagDecInline;
        Cell = (uint64_t(Int64(c)) << 8) | uint64_t(d.Scale());
        return;
    }
    // Larger coefficients take a pool block. FreeCell returns it with the same sizeof(TDecBlock).
    auto* b = static_cast<TDecBlock*>(MemRecordPool::AllocateSized(sizeof(TDecBlock)));
    b->Lo = uint64_t((unsigned __int128)c);
    b->Hi = uint64_t((unsigned __int128)c >> 64);
    b->Scale = (unsigned char)d.Scale();
    Tag = TagDecBlock;
    Cell = uint64_t(uintptr_t(b));
}

// The signed right shift restores the coefficient's sign. For example, -5 stored as (-5)<<8 reads
// back as -5, and the low byte gives the scale.
Decimal DecimalOfCell(unsigned char Tag, uint64_t Cell) {
    if (Tag == TagDecInline) return Decimal::FromScaled(Int64(Cell) >> 8, int(Cell & 0xFF));
    const auto* b = reinterpret_cast<const TDecBlock*>(uintptr_t(Cell));
    // Rebuilds the 128-bit coefficient from its two halves, high shifted over low.
    return Decimal::FromScaled(__int128((unsigned __int128)b->Hi << 64 | b->Lo), b->Scale);
}

// Makes the cell for Value; throws before anything is owned.
void MakeCell(const Variant& Value, unsigned char& Tag, uint64_t& Cell) {
    const TVarType t = Value.VType();
    // A type code below TagObject cannot collide with the special tags, so the plain value's own
    // type serves as its tag and its bits fill the cell.
    if (VariantAccess::IsPlain(Value) && (t < TagObject || t == varObject)) {
        Tag = t == varObject ? TagObject : (unsigned char)(t);
        Cell = VariantAccess::Bits(Value);
        return;
    }
    // Exact decimals get their own compact cell rather than a boxed Variant.
    if (t == varFMTBcd) {
        MakeDecimalCell(VariantAccess::Dec(Value), Tag, Cell);
        return;
    }
    if (t == varUString || t == varOleStr) {
        const String& s = VariantAccess::Str(Value);
        const unsigned char kind = TagText | (t == varOleStr ? TextOle : 0);
        // A null string keeps its null state through the TextNoBlock flag, so it reads back as
        // null rather than empty.
        if (s.isNull()) {
            Tag = kind | TextNoBlock;
            Cell = 0;
            return;
        }
        // The scan decides whether every code unit is below 0x100. If so, the text is stored as
        // one byte per character (Latin-1). For example, "café" is narrow, while a text containing
        // U+20AC is wide.
        const qsizetype n = s.size();
        const char16_t* u = reinterpret_cast<const char16_t*>(s.constData());
        bool narrow = true;
        for (qsizetype i = 0; i < n && narrow; ++i)
            narrow = u[i] < 0x100;
        // Inline when the bytes fit in seven: up to 7 narrow characters or 3 wide ones. For
        // example, an 8-letter narrow text goes to a block.
        if (size_t(n) * (narrow ? 1 : 2) <= InlineBytes) {
            unsigned char c[InlineBytes];
            if (narrow)
                for (qsizetype i = 0; i < n; ++i)
                    c[i] = (unsigned char)(u[i]);
            else
                std::memcpy(c, u, size_t(n) * 2);
            Tag = kind | TextInline | (narrow ? 0 : TextWide);
            Cell = InlineCell(c, size_t(n), size_t(n) * (narrow ? 1 : 2));
            return;
        }
        // Allocated before the tag is set, so a length error or an allocation failure leaves
        // nothing owned.
        TTextBlock* b = NewBlock(n, !narrow);
        if (narrow) {
            unsigned char* c = b->Chars();
            for (qsizetype i = 0; i < n; ++i)
                c[i] = (unsigned char)(u[i]);
        } else {
            std::memcpy(b->Chars(), u, size_t(n) * 2);
        }
        // Neither TextInline nor TextNoBlock is set, which marks a block-backed text.
        Tag = kind | (narrow ? 0 : TextWide);
        Cell = uint64_t(uintptr_t(b));
        return;
    }
    // 8-bit strings keep their bytes as they are and are never widened.
    if (t == varString) {
        const AnsiString& a = VariantAccess::Ansi(Value);
        if (a.isNull()) {
            Tag = TagText | TextAnsi | TextNoBlock;
            Cell = 0;
            return;
        }
        // Up to 7 bytes go into the cell itself, including the empty string, whose length byte is
        // 0.
        if (size_t(a.size()) <= InlineBytes) {
            Tag = TagText | TextAnsi | TextInline;
            Cell = InlineCell(a.constData(), size_t(a.size()), size_t(a.size()));
            return;
        }
        TTextBlock* b = NewBlock(a.size(), false);
        if (!a.isEmpty()) std::memcpy(b->Chars(), a.constData(), size_t(a.size()));
        Tag = TagText | TextAnsi;
        Cell = uint64_t(uintptr_t(b));
        return;
    }
    // Any other type is copied into a heap Variant, which FreeCell later deletes.
    Tag = TagBoxed;
    Cell = uint64_t(uintptr_t(new Variant(Value)));
}

// Releases whatever the cell owns. Plain values, object references, inline texts and null texts
// own nothing here.
void FreeCell(unsigned char Tag, uint64_t Cell) noexcept {
    if (Tag == TagBoxed) {
        delete reinterpret_cast<Variant*>(uintptr_t(Cell));
    } else if (Tag == TagDecBlock) {
        MemRecordPool::FreeSized(reinterpret_cast<TDecBlock*>(uintptr_t(Cell)), sizeof(TDecBlock));
    } else if (HasBlock(Tag)) {
        TTextBlock* b = BlockOf(Cell);
        // The freed size is recomputed from the block's stored length and the wide flag, matching
        // what NewBlock allocated.
        MemRecordPool::FreeSized(b, b->Bytes(Tag & TextWide));
    }
}

// Rebuilds a Variant from a cell. TagBoxed is tested before the text flags because its 0xFF value
// has every flag bit set.
Variant CellValue(unsigned char Tag, uint64_t Cell) {
    if (Tag < TagObject) return VariantAccess::FromBits(TVarType(Tag), Cell);
    if (Tag == TagObject) return VariantAccess::FromBits(varObject, Cell);
    if (Tag == TagBoxed) return *reinterpret_cast<const Variant*>(uintptr_t(Cell));
    if (Tag == TagDecInline || Tag == TagDecBlock) return Variant(DecimalOfCell(Tag, Cell));
    // Where the characters are: in the cell (after the length byte) or in the text's block.
    unsigned char c[8];
    const unsigned char* chars = nullptr;
    qsizetype n = 0;
    // For an inline text, the cell is copied to bytes; the length comes from byte 0 and the
    // characters follow it. A null text leaves chars null and n zero.
    if (Tag & TextInline) {
        std::memcpy(c, &Cell, 8);
        chars = c + 1;
        n = c[0];
    } else if (!(Tag & TextNoBlock)) {
        const TTextBlock* b = BlockOf(Cell);
        chars = b->Chars();
        n = qsizetype(b->Length);
    }
    if (Tag & TextAnsi)
        return chars ? Variant(AnsiString(reinterpret_cast<const char*>(chars), n)) : Variant(AnsiString());
    // s stays null when there are no characters, so a stored null text comes back as a null
    // String.
    String s;
    if (chars) {
        if (Tag & TextWide) {
            s = String(n, Qt::Uninitialized);
            std::memcpy(s.data(), chars, size_t(n) * 2); // the cell's bytes need not be aligned
        } else {
            // Narrow characters are widened back from Latin-1, the inverse of the byte truncation
            // in MakeCell.
            s = QString::fromLatin1(reinterpret_cast<const char*>(chars), n);
        }
    }
    // The Ole flag decides whether the text comes back as varOleStr or varUString.
    return Tag & TextOle ? Variant::FromOleStr(std::move(s)) : Variant(std::move(s));
}
} // namespace

// Returns a newly built Variant rather than a reference, so each read copies the value out of its
// cell.
Variant TRecValuesEh::operator[](size_t Index) const {
    return CellValue(Tags()[Index], Cells()[Index]);
}

// Reports the stored type without building the value. Only a boxed cell needs its heap Variant
// looked at.
TVarType TRecValuesEh::VType(size_t Index) const {
    const unsigned char tag = Tags()[Index];
    if (tag < TagObject) return TVarType(tag);
    if (tag == TagObject) return varObject;
    if (tag == TagDecInline || tag == TagDecBlock) return varFMTBcd;
    if (tag == TagBoxed) return reinterpret_cast<const Variant*>(uintptr_t(Cells()[Index]))->VType();
    if (tag & TextAnsi) return varString;
    return tag & TextOle ? varOleStr : varUString;
}

// Gives the stored characters without copying them. Out.Chars points into the cell or its block,
// so it holds only until this value changes. The function returns false for non-text and boxed
// values.
bool TRecValuesEh::Text(size_t Index, TStoredTextEh& Out) const {
    const unsigned char tag = Tags()[Index];
    if (tag == TagBoxed || !(tag & TagText)) return false;
    Out.Form = tag & TextAnsi   ? TStoredTextEh::stfAnsi
               : tag & TextWide ? TStoredTextEh::stfUtf16
                                : TStoredTextEh::stfLatin1;
    // A null text is reported as an empty one, so this form does not tell null from empty.
    if (tag & TextNoBlock) {
        Out.Chars = "";
        Out.Length = 0;
    } else if (tag & TextInline) {
        // Inline characters start one byte into the cell, so wide ones there may sit at an odd
        // address.
        const unsigned char* c = reinterpret_cast<const unsigned char*>(Cells() + Index);
        Out.Chars = reinterpret_cast<const char*>(c + 1);
        Out.Length = c[0];
    } else {
        const TTextBlock* b = BlockOf(Cells()[Index]);
        Out.Chars = reinterpret_cast<const char*>(b->Chars());
        Out.Length = b->Length;
    }
    return true;
}

// The new cell is made before the old one is freed. If MakeCell throws, the previous value stays
// in place intact.
void TRecValuesEh::Set(size_t Index, const Variant& Value) {
    unsigned char tag;
    uint64_t cell;
    MakeCell(Value, tag, cell);
    unsigned char* tags = Tags();
    uint64_t* cells = Cells();
    FreeCell(tags[Index], cells[Index]);
    tags[Index] = tag;
    cells[Index] = cell;
}

// Builds one Variant per value, in order.
TRecValuesEh::operator TRecDataValues() const {
    TRecDataValues r;
    r.reserve(FSize);
    for (size_t i = 0; i < FSize; ++i)
        r.push_back((*this)[i]);
    return r;
}

// Frees each cell's parts but keeps the storage, heap block included, for reuse.
void TRecValuesEh::Clear() noexcept {
    const unsigned char* tags = Tags();
    const uint64_t* cells = Cells();
    for (uint32_t i = 0; i < FSize; ++i)
        FreeCell(tags[i], cells[i]);
    FSize = 0;
}

// Also returns the heap block, if there is one, leaving the values back in the record's own room.
void TRecValuesEh::Release() noexcept {
    Clear();
    if (FHeap) ::operator delete(HeapBlock());
    FHeap = 0;
}

// The heap block holds an 8-byte count of Count, then Count 8-byte cells, then Count tag bytes.
// Cells sit ahead of the tags so they stay 8-aligned. The block's address is then written into the
// room.
void TRecValuesEh::MoveToHeap(size_t Count) {
    if (Count > 0x7FFFFFFF) throw std::length_error("too many record values");
    auto* block = static_cast<unsigned char*>(::operator new(sizeof(uint64_t) + StorageSize(Count)));
    *reinterpret_cast<uint64_t*>(block) = Count;
    // The cells own their parts, so a copy of their bytes moves them.
    if (FSize) {
        // Copied before the old heap block is deleted, because Cells() and Tags() still point into
        // it at this point.
        std::memcpy(block + sizeof(uint64_t), Cells(), size_t(FSize) * 8);
        std::memcpy(block + sizeof(uint64_t) + Count * 8, Tags(), FSize);
    }
    if (FHeap) ::operator delete(HeapBlock());
    *reinterpret_cast<unsigned char**>(Room()) = block;
    // From here on, Cells() and Tags() refer to the new block.
    FHeap = 1;
}

// Only grows; a smaller Count leaves the storage as it is.
void TRecValuesEh::Reserve(size_t Count) {
    if (Count > Capacity()) MoveToHeap(Count);
}

// Goes through Variants, so each value is rebuilt by MakeCell and the copy owns its own blocks. A
// byte copy would leave two owners of each block.
TRecValuesEh& TRecValuesEh::operator=(const TRecValuesEh& Other) {
    if (this != &Other) *this = TRecDataValues(Other);
    return *this;
}

// With an equal count, values are replaced in place by Set, so the storage is kept and each old
// value survives a failed conversion.
TRecValuesEh& TRecValuesEh::operator=(const TRecDataValues& Values) {
    const size_t n = Values.size();
    if (n == FSize) {
        for (size_t i = 0; i < n; ++i)
            Set(i, Values[i]);
        return *this;
    }
    Clear();
    Reserve(n);
    // Each value is made before it counts, so that a failure leaves the values made so far.
    unsigned char* tags = Tags();
    uint64_t* cells = Cells();
    // FSize counts a cell only after MakeCell succeeds, so Clear never frees a half-made cell.
    for (; FSize < n; ++FSize)
        MakeCell(Values[FSize], tags[FSize], cells[FSize]);
    return *this;
}

// Replaces the contents with Count copies of Value, each getting its own cell.
void TRecValuesEh::assign(size_t Count, const Variant& Value) {
    Clear();
    Reserve(Count);
    unsigned char* tags = Tags();
    uint64_t* cells = Cells();
    for (; FSize < Count; ++FSize)
        MakeCell(Value, tags[FSize], cells[FSize]);
}

// Shrinking frees cells from the end, and growing fills the new cells with Value.
void TRecValuesEh::resize(size_t Count, const Variant& Value) {
    if (Count <= FSize) {
        while (FSize > Count) {
            // FSize drops before the free, so it never counts a freed cell.
            --FSize;
            FreeCell(Tags()[FSize], Cells()[FSize]);
        }
        return;
    }
    if (Count > Capacity()) MoveToHeap(Count);
    unsigned char* tags = Tags();
    uint64_t* cells = Cells();
    for (; FSize < Count; ++FSize)
        MakeCell(Value, tags[FSize], cells[FSize]);
}

// ---------------------------------------------------------------------------------------------
// TMemoryRecordEh

static_assert(sizeof(TMemoryRecordEh) % 8 == 0 && alignof(TMemoryRecordEh) <= 8);

// The record header and the storage for Room values share one pool block.
size_t TMemoryRecordEh::BlockSize(size_t Room) {
    return sizeof(TMemoryRecordEh) + TRecValuesEh::StorageSize(Room);
}

// The size is computed from FRoom before the destructor runs, because the pool must be given the
// same size that was allocated.
void TMemoryRecordEh::operator delete(TMemoryRecordEh* P, std::destroying_delete_t) noexcept {
    const size_t size = BlockSize(P->FData.FRoom);
    P->~TMemoryRecordEh();
    MemRecordPool::FreeSized(P, size);
}

// A Count of 0 or less gets room for 1, and the upper bound keeps room within 31 bits.
TMemoryRecordEh* TMemoryRecordEh::NewWithRoom(int Count) {
    // At least one value's room: a record whose values move to the heap keeps the address there.
    const size_t room = size_t(std::clamp(Count, 1, 0x7FFFFFFF));
    const size_t size = BlockSize(room);
    void* block = MemRecordPool::AllocateSized(size);
    TMemoryRecordEh* r;
    try {
        // Constructed in place; if the constructor throws, the block goes straight back to the
        // pool.
        r = ::new (block) TMemoryRecordEh();
    } catch (...) {
        MemRecordPool::FreeSized(block, size);
        throw;
    }
    // The values' room is the rest of the block.
    assert(r->FData.Room() == static_cast<unsigned char*>(block) + sizeof(TMemoryRecordEh));
    // Set after construction, so the size the destroying delete computes matches the allocation.
    r->FData.FRoom = uint32_t(room);
    return r;
}

// Refuses while the record is still referenced by the deleted list, the change log or the active
// list.
void TMemoryRecordEh::Free() {
    if (FInDeletedList)
        throw Exception(QStringLiteral("Can not delete Record if it present in DeletedList."));
    if (FUpdateIndex >= 0)
        throw Exception(QStringLiteral("Can not delete Record if it present in CachedUpdate pending list."));
    if (FIndex >= 0) throw Exception(QStringLiteral("Can not delete Record if it present in active list."));
    TPersistent::Free();
}

// Maps a version to the array that serves it: vaData holds the current or edited values, vaOld the
// originals from before cached changes, and vaTmpOld the copy taken at Edit. The range is checked
// against the structure's count, or against FData when there is no structure.
TMemoryRecordEh::TValuesArray TMemoryRecordEh::ArrayFor(TDataValueVersionEh V, int FieldIndex) const {
    const TMTDataStructEh* ds = DataStruct();
    const int count = ds ? ds->Count() : int(FData.size());
    if (FieldIndex < 0 || FieldIndex >= count) ListIndexError(FieldIndex);
    switch (V) {
    case dvvOldValueEh:
        if (!FHasOldData)
            throw Exception(QStringLiteral("TMemoryRecordEh.GetDataValues: Old values is not accessible."));
        return vaOld;
    case dvvCurValueEh:
        // During an edit, the "current" value is the one from before the edit, and the edit's
        // values are in FData.
        return FEditState == resEditEh ? vaTmpOld : vaData;
    case dvvEditValueEh:
        if (FEditState != resEditEh)
            throw Exception(QStringLiteral("TMemoryRecordEh.GetDataValues: Edit values is not accessible."));
        return vaData;
    case dvvValueEh:
        return vaData;
    // The earliest values still kept: the originals if logged, else the pre-edit copy, else the
    // data itself.
    case dvvOldestValue:
        if (FHasOldData) return vaOld;
        return FEditState == resEditEh ? vaTmpOld : vaData;
    case dvvRefreshValue:
        return FHasOldData ? vaOld : vaData;
    }
    return vaData;
}

// Returns an empty static vector when no extra exists, so reads never allocate.
const TRecDataValues& TMemoryRecordEh::OldValues() const {
    static const TRecDataValues none;
    return FExtra ? FExtra->OldData : none;
}

const TRecDataValues& TMemoryRecordEh::TmpOldValues() const {
    static const TRecDataValues none;
    return FExtra ? FExtra->TmpOldRecValue : none;
}

// The swap leaves the extra's vector empty with no capacity, which lets DropEmptyExtra free the
// extra.
TRecDataValues TMemoryRecordEh::TakeOldData() {
    TRecDataValues r;
    if (FExtra) r.swap(FExtra->OldData);
    DropEmptyExtra();
    return r;
}

TRecDataValues TMemoryRecordEh::TakeTmpOldRecValue() {
    TRecDataValues r;
    if (FExtra) r.swap(FExtra->TmpOldRecValue);
    DropEmptyExtra();
    return r;
}

// Swapping with a temporary releases the capacity. clear() would keep it, and DropEmptyExtra only
// frees an extra whose vectors have zero capacity.
void TMemoryRecordEh::ClearOldData() {
    if (FExtra) TRecDataValues().swap(FExtra->OldData);
    DropEmptyExtra();
}

void TMemoryRecordEh::ClearTmpOldRecValue() {
    if (FExtra) TRecDataValues().swap(FExtra->TmpOldRecValue);
    DropEmptyExtra();
}

void TMemoryRecordEh::ClearUpdateError() {
    if (FExtra) FExtra->UpdateError.reset();
    DropEmptyExtra();
}

void TMemoryRecordEh::SetUpdateError(TUpdateErrorEh* Value) {
    // Setting null when there is no extra is a no-op, so no extra is made just to be dropped.
    if (!Value && !FExtra) return;
    Extra().UpdateError.reset(Value);
    DropEmptyExtra();
}

// Freed as soon as nothing is left in it.
void TMemoryRecordEh::DropEmptyExtra() {
    // An extra is kept while it holds either array's storage, an update error or a bookmark tag,
    // so a tagged record keeps its registration.
    if (FExtra && FExtra->OldData.capacity() == 0 && FExtra->TmpOldRecValue.capacity() == 0 &&
        !FExtra->UpdateError && FExtra->BookmarkTag == 0)
        FExtra.reset();
}

namespace {
// The records that bookmarks name, by tag. Only the user-interface thread takes bookmarks and
// frees records.
struct TBookmarkTagsEh {
    // Maps a tag to its TTaggedEh entry, built from the record and 0.
    std::unordered_map<uint64_t, TMemoryRecordEh::TTaggedEh> Recs;
    // Tags start at 1, so 0 means untagged. Next only grows, so a tag is never reissued.
    uint64_t Next = 1;
};
TBookmarkTagsEh& BookmarkTags() {
    static TBookmarkTagsEh tags;
    return tags;
}
} // namespace

// Removing the entry makes a released tag look up to nullptr instead of a freed record.
TMemoryRecordEh::TExtraEh::~TExtraEh() {
    if (BookmarkTag != 0) BookmarkTags().Recs.erase(BookmarkTag);
}

// The first call registers the record under the next tag; later calls return the same tag.
uint64_t TMemoryRecordEh::BookmarkTag() {
    TExtraEh& extra = Extra();
    if (extra.BookmarkTag == 0) {
        TBookmarkTagsEh& tags = BookmarkTags();
        tags.Recs.emplace(tags.Next, TTaggedEh{this, 0});
        extra.BookmarkTag = tags.Next++;
    }
    return extra.BookmarkTag;
}

// Unlike BookmarkTag, this neither creates the extra nor registers a tag.
uint64_t TMemoryRecordEh::TagIfAny() const {
    return FExtra ? FExtra->BookmarkTag : 0;
}

// Every tag issued so far is below this value.
uint64_t TMemoryRecordEh::NextBookmarkTag() {
    return BookmarkTags().Next;
}

// Null for a tag never issued or already released.
TMemoryRecordEh::TTaggedEh* TMemoryRecordEh::FromBookmarkTag(uint64_t Tag) {
    TBookmarkTagsEh& tags = BookmarkTags();
    const auto it = tags.Recs.find(Tag);
    return it == tags.Recs.end() ? nullptr : &it->second;
}

Variant TMemoryRecordEh::GetDataValue(int FieldIndex, TDataValueVersionEh V) const {
    const TValuesArray a = ArrayFor(V, FieldIndex);
    // Arrays shorter than the structure (fields added after the record) read as Null.
    if (a == vaData) return size_t(FieldIndex) < FData.size() ? FData[size_t(FieldIndex)] : NullValue();
    // The old and pre-edit arrays can be shorter than the data, or absent; missing slots read as
    // Null.
    const TRecDataValues& vals = a == vaOld ? OldValues() : TmpOldValues();
    return size_t(FieldIndex) < vals.size() ? vals[size_t(FieldIndex)] : NullValue();
}

void TMemoryRecordEh::SetDataValue(int FieldIndex, TDataValueVersionEh V, const Variant& Value) {
    const TValuesArray a = ArrayFor(V, FieldIndex);
    const TMTDataStructEh* ds = DataStruct();
    const TMTDataFieldEh* field = ds ? ds->DataFields(FieldIndex) : nullptr;
    // A value already of the column's type (or Null) is stored as it is, without a copy first.
    if (a == vaData && size_t(FieldIndex) < FData.size() &&
        (!field || Value.IsNull() || field->HoldsAsIs(Value))) {
        FData.Set(size_t(FieldIndex), Value);
        return;
    }
    Variant converted = field ? field->ConvertValue(Value) : Value;
    if (a == vaData) {
        // Fills the slots up to FieldIndex with Null so the write has a place.
        if (size_t(FieldIndex) >= FData.size()) FData.resize(size_t(FieldIndex) + 1, NullValue());
        FData.Set(size_t(FieldIndex), converted);
        return;
    }
    // A spare array read as empty becomes a real one before it is written.
    TRecDataValues& vals = a == vaOld ? Extra().OldData : Extra().TmpOldRecValue;
    if (size_t(FieldIndex) >= vals.size()) vals.resize(size_t(FieldIndex) + 1, NullValue());
    vals[size_t(FieldIndex)] = std::move(converted);
}

// The old-values check comes first, so it fails before any field lookup. Names joined by ';'
// return a Variant array in list order.
Variant TMemoryRecordEh::GetDataValues(const String& FieldNames, TDataValueVersionEh V) const {
    if (V == dvvOldValueEh && !FHasOldData)
        throw Exception(QStringLiteral("TMemoryRecordEh.GetDataValues: Old values is not accessible."));
    if (FieldNames.contains(QLatin1Char(';'))) {
        std::vector<TMTDataFieldEh*> fields;
        DataStruct()->GetFieldList(&fields, FieldNames);
        std::vector<Variant> values;
        values.reserve(fields.size());
        for (TMTDataFieldEh* f : fields)
            values.push_back(GetDataValue(f->Index(), V));
        return VarArrayOf(values);
    }
    const TMTDataStructEh* ds = DataStruct();
    const int i = ds ? ds->FieldIndex(FieldNames) : -1;
    // A name the structure does not know goes to DatabaseErrorFmt.
    if (i < 0) DatabaseErrorFmt(QStringLiteral("Field '%s' not found"), {FieldNames});
    return GetDataValue(i, V);
}

// With several names, Value is indexed by position in the list. An unknown single name becomes
// index -1, which ArrayFor rejects with a list index error.
void TMemoryRecordEh::SetDataValues(const String& FieldNames, TDataValueVersionEh V, const Variant& Value) {
    if (FieldNames.contains(QLatin1Char(';'))) {
        std::vector<TMTDataFieldEh*> fields;
        DataStruct()->GetFieldList(&fields, FieldNames);
        for (size_t i = 0; i < fields.size(); ++i)
            SetDataValue(fields[i]->Index(), V, Value[int(i)]);
        return;
    }
    const TMTDataStructEh* ds = DataStruct();
    SetDataValue(ds ? ds->FieldIndex(FieldNames) : -1, V, Value);
}

Variant TMemoryRecordEh::GetDataIndexValues(const std::vector<int>& FieldIndexes,
                                            TDataValueVersionEh V) const {
    // One index returns its plain value; any other count, including none, returns an array.
    if (FieldIndexes.size() == 1) return GetDataValue(FieldIndexes[0], V);
    std::vector<Variant> values;
    values.reserve(FieldIndexes.size());
    for (int i : FieldIndexes)
        values.push_back(GetDataValue(i, V));
    return VarArrayOf(values);
}

// An empty list does nothing, one index takes Value as it is, and more index into Value by
// position.
void TMemoryRecordEh::SetDataIndexValues(const std::vector<int>& FieldIndexes, TDataValueVersionEh V,
                                         const Variant& Value) {
    if (FieldIndexes.empty()) return;
    if (FieldIndexes.size() < 2) {
        SetDataValue(FieldIndexes[0], V, Value);
        return;
    }
    for (size_t i = 0; i < FieldIndexes.size(); ++i)
        SetDataValue(FieldIndexes[i], V, Value[int(i)]);
}

// Only from browse state. The snapshot of FData becomes the "current" version while edits go into
// FData; Cancel restores it and Post drops it.
void TMemoryRecordEh::Edit() {
    if (FEditState != resBrowseEh) return;
    FEditState = resEditEh;
    FEditChanged = false;
    Extra().TmpOldRecValue = FData;
}

void TMemoryRecordEh::Post() {
    if (FEditState != resEditEh && FEditState != resInsertEh)
        DatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    // An inserted record is attached by AddRecord, which also sets it to browse.
    if (FEditState == resInsertEh) {
        FRecordsList->AddRecord(this);
        return;
    }
    TRecordsListEh* rl = FRecordsList;
    // A listener that throws here stops the post with the edit still open.
    rl->NotifyDataEvent(this, Index(), rlnRecChangingEh);
    if (rl->CachedUpdates()) {
        if (FUpdateStatus == usUnmodified) FUpdateStatus = usModified;
        if (FUpdateIndex < 0) rl->LogRecord(this);
        // The first post after loading keeps its pre-edit values as the originals. Later posts
        // keep those same originals and only drop their snapshot.
        if (FUpdateStatus == usModified && !FHasOldData) {
            Extra().OldData = TakeTmpOldRecValue();
            FHasOldData = true;
        }
    } else {
        // Without cached updates, the change is applied at once through a shadow table.
        rl->OfferRecord(this, TRecordsListEh::okModified);
    }
    ClearTmpOldRecValue();
    FEditState = resBrowseEh;
    rl->NotifyDataEvent(this, Index(), rlnRecChangedEh);
}

// An unattached inserted record deletes itself, so it must not be used after Cancel returns.
void TMemoryRecordEh::Cancel() {
    if (FEditState != resEditEh && FEditState != resInsertEh)
        DatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    if (FEditState == resInsertEh) {
        if (!Attached()) delete this;
        return;
    }
    FData = TakeTmpOldRecValue();
    FEditState = resBrowseEh;
}

void TMemoryRecordEh::AskMerge() {
    // Only a deleted record asks listeners; one that throws refuses the merge.
    if (FUpdateStatus == usDeleted) FRecordsList->NotifyDataEvent(this, Index(), rlnRecDeletingEh);
}

void TMemoryRecordEh::MergeChanges(bool Asked) {
    TRecordsListEh* rl = FRecordsList;
    switch (FUpdateStatus) {
    case usUnmodified:
        return;
    case usModified:
    case usInserted:
        // The originals are dropped and the record leaves the change log; its update error goes
        // after the switch.
        ClearOldData();
        FHasOldData = false;
        FUpdateStatus = usUnmodified;
        rl->UnlogRecord(this);
        break;
    case usDeleted: {
        // Asked first: a refusal leaves the record deleted and in the log. Once asked, the
        // record is merged before the listeners hear that it left.
        if (!Asked) AskMerge();
        FUpdateStatus = usUnmodified;
        ClearOldData();
        FHasOldData = false;
        ClearUpdateError();
        rl->UnlogRecord(this);
        // Instead of being freed, the record moves to the deleted list, out of the active list.
        rl->RemoveAskedRecord(this);
        return;
    }
    }
    ClearUpdateError();
}

// Modified and deleted records get their originals back. A listener refusing the change leaves the
// record as before, and an inserted record is deleted outright.
void TMemoryRecordEh::RevertRecord() {
    TRecordsListEh* rl = FRecordsList;
    switch (FUpdateStatus) {
    case usUnmodified:
        break;
    case usModified:
    case usDeleted: {
        // The values to come back stand as an edit while the listeners (unique keys, the tree's
        // loop check) look at them, so that a refusal leaves the record as it was.
        const bool editing = FEditState == resEditEh;
        TRecDataValues edited;
        // When already editing, the edit's values are kept aside so a refusal can put them back.
        if (editing) edited = FData;
        if (!editing) {
            Extra().TmpOldRecValue = FData;
            FEditState = resEditEh;
        }
        // When no originals were logged, FData keeps its current values.
        if (FHasOldData) FData = OldValues();
        try {
            rl->NotifyDataEvent(this, Index(), rlnRecChangingEh);
        } catch (...) {
            if (!editing) {
                FData = TakeTmpOldRecValue();
                FEditState = resBrowseEh;
            } else {
                FData = std::move(edited);
            }
            throw;
        }
        // The temporary edit opened for the check closes here, after the listeners have accepted
        // the change.
        if (!editing) {
            ClearTmpOldRecValue();
            FEditState = resBrowseEh;
        }
        ClearOldData();
        FHasOldData = false;
        FUpdateStatus = usUnmodified;
        ClearUpdateError();
        rl->UnlogRecord(this);
        rl->NotifyDataEvent(this, Index(), rlnRecChangedEh);
        return;
    }
    case usInserted:
        // The deletion takes the record out of the log once no listener refused it; the record
        // goes, and its update error with it.
        rl->PersistDeleteRecord(Index());
        return;
    }
    ClearUpdateError();
}

// A modified record keeps its local changes and takes the fresh values as its originals; any other
// record takes the fresh values outright.
void TMemoryRecordEh::RefreshRecord(TMemoryRecordEh* Rec) {
    if (FUpdateStatus == usModified) {
        Extra().OldData = Rec->FData;
        FHasOldData = true;
    } else {
        FData = Rec->FData;
    }
}

// Each slot is set to Null first, so every field's slot exists before that field reads its value
// from the stream.
void TMemoryRecordEh::ReadData(TReader* Reader) {
    Reader->ReadListBegin();
    const int n = DataStruct()->Count();
    FData.assign(size_t(n), NullValue());
    for (int i = 0; i < n; ++i) {
        Variant v = Null();
        DataStruct()->DataFields(i)->ReadDataFromReader(v, Reader);
        FData.Set(size_t(i), v);
    }
    Reader->ReadListEnd();
}

// Writes the current values, one per field of the structure, in field order.
void TMemoryRecordEh::WriteData(TWriter* Writer) {
    Writer->WriteListBegin();
    for (int i = 0; i < DataStruct()->Count(); ++i)
        DataStruct()->DataFields(i)->WriteDataToWriter(GetDataValue(i, dvvValueEh), Writer);
    Writer->WriteListEnd();
}

// ---------------------------------------------------------------------------------------------
// TRecordsListNotificatorEh

TRecordsListNotificatorEh::TRecordsListNotificatorEh(TComponent* AOwner) : TComponent(AOwner) {}

// Unregisters from the host on destruction. Unlike SetDataObject, it sends no events.
TRecordsListNotificatorEh::~TRecordsListNotificatorEh() {
    if (FDataObject) {
        if (auto* host = dynamic_cast<IRecordsListHostEh*>(FDataObject)) host->UnregisterNotificator(this);
        FDataObject = nullptr;
    }
}

// Detaching here sends the changing and changed events while the component is still whole.
void TRecordsListNotificatorEh::BeforeDestruction() {
    SetDataObject(nullptr);
    TComponent::BeforeDestruction();
}

// Assigning the same object sends nothing. Otherwise the order is: a changing event, unhook the
// old object, hook the new one, then a changed event.
void TRecordsListNotificatorEh::SetDataObject(TComponent* Value) {
    if (Value == FDataObject) return;
    DataEvent(nullptr, -1, rlnListChangingEh);
    if (FDataObject) {
        if (auto* host = dynamic_cast<IRecordsListHostEh*>(FDataObject)) host->UnregisterNotificator(this);
        FDataObject->RemoveFreeNotification(this);
    }
    FDataObject = Value;
    if (Value) {
        if (auto* host = dynamic_cast<IRecordsListHostEh*>(Value)) host->RegisterNotificator(this);
        Value->FreeNotification(this);
    }
    DataEvent(nullptr, -1, rlnListChangedEh);
}

// When the data object is being freed, the notificator detaches so FDataObject never points to a
// freed object.
void TRecordsListNotificatorEh::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FDataObject) SetDataObject(nullptr);
}

// Returns 0 when no handler is set.
int TRecordsListNotificatorEh::FetchRecords(int Count) {
    return OnFetchRecords ? OnFetchRecords(Count) : 0;
}

void TRecordsListNotificatorEh::AfterDataEvent(TMemoryRecordEh* MemRec, int Index,
                                               TRecordsListNotification Action) {
    if (OnAfterDataEvent) OnAfterDataEvent(MemRec, Index, Action);
}

void TRecordsListNotificatorEh::DataEvent(TMemoryRecordEh* MemRec, int Index,
                                          TRecordsListNotification Action) {
    // The handler always runs first; only the four actions listed then reach their virtual hook.
    if (OnDataEvent) OnDataEvent(MemRec, Index, Action);
    switch (Action) {
    case rlnRecAddedEh:
        RecordAdded(MemRec, Index);
        break;
    case rlnRecChangedEh:
        RecordChanged(MemRec, Index);
        break;
    case rlnRecDeletedEh:
        RecordDeleted(MemRec, Index);
        break;
    case rlnListChangedEh:
        RecordListChanged();
        break;
    default:
        break;
    }
}

void TRecordsListNotificatorEh::RecordMoved(TMemoryRecordEh* Item, int OldIndex, int NewIndex) {
    if (OnRecordMoved) OnRecordMoved(Item, OldIndex, NewIndex);
}

void TRecordsListNotificatorEh::StructChanged(TMemTableDataEh* AMemTableData) {
    if (OnStructChanged) OnStructChanged(AMemTableData);
}

// ---------------------------------------------------------------------------------------------
// TRecordsListEh

TRecordsListEh::TRecordsListEh(TComponent* AOwner) : TComponent(AOwner) {
    // The owner must be a TMemTableDataEh or null; any other owner's class name is thrown.
    if (AOwner && !dynamic_cast<TMemTableDataEh*>(AOwner)) throw Exception(AOwner->ClassName());
    FMemTableData = static_cast<TMemTableDataEh*>(AOwner);
    FIndexes = std::make_unique<TMTIndexesEh>(this);
}

TRecordsListEh::~TRecordsListEh() {
    // The indexes go first, and the log links are cut before the records are deleted.
    FIndexes.reset();
    for (TMemoryRecordEh* r : FDeltaList)
        if (r) r->FUpdateIndex = -1;
    FDeltaList.clear();
    for (TMemoryRecordEh* r : FRecList)
        delete r;
    FRecList.clear();
    for (TMemoryRecordEh* r : FDeletedList)
        delete r;
    FDeletedList.clear();
}

int TRecordsListEh::RecValCount() const {
    TMTDataStructEh* ds = DataStruct();
    return ds ? ds->Count() : 0;
}

// The room is sized to the structure, every value starts as Null, and the record is not yet
// attached (insert state).
TMemoryRecordEh* TRecordsListEh::NewRecord() {
    auto* r = TMemoryRecordEh::NewWithRoom(RecValCount());
    r->FRecordsList = this;
    r->FHashCode = FNewHashCode++;
    r->FData.assign(size_t(RecValCount()), NullValue());
    r->FEditState = resInsertEh;
    return r;
}

// Writes true positions from From on. From 0 or below, the shift log is cleared as well. seen is
// the log's length now, so renumbered records count as having folded every entry already.
void TRecordsListEh::Renumber(int From) {
    if (From <= 0) FShifts.clear();
    const auto seen = uint8_t(FShifts.size());
    for (int i = std::max(0, From); i < Count(); ++i) {
        TMemoryRecordEh* r = FRecList[size_t(i)];
        r->FIndex = i;
        r->FShiftsSeen = seen;
    }
}

// Instead of rewriting every later record's position, appends one shift entry that PositionOf
// folds in when read.
void TRecordsListEh::ShiftPositions(int Index, int Delta) {
    // The records after the one put in or taken out: their positions before the change start
    // at `from`, after it at from + Delta.
    const int from = Delta < 0 ? Index + 1 : Index;
    // For example, inserting at the end of n records gives from = n-1 and from+1 = n, so nothing
    // shifts. Deleting the last record behaves the same way.
    if (from + Delta >= Count()) return; // there are none
    // A read folds in up to the whole log, and a renumbering costs a pass over the records:
    // a log of about the square root of the records keeps both small per change.
    const size_t longest = std::clamp<size_t>(size_t(std::sqrt(double(Count()))), 16, MaxShifts);
    if (FShifts.size() >= longest) {
        Renumber(0);
        return;
    }
    try {
        FShifts.push_back({from, Delta});
    } catch (const std::bad_alloc&) {
        Renumber(0); // the list has changed already: the positions are written instead
    }
}

// Folds in the entries logged since the record was last placed, in order, since each entry's From
// is a position after the changes before it. For example, index 50 with entries {10,+1} and
// {60,-1} becomes 51, which is below 60 and stays.
int TRecordsListEh::PositionOf(const TMemoryRecordEh& Rec) const {
    int i = Rec.FIndex;
    for (size_t k = Rec.FShiftsSeen; k < FShifts.size(); ++k)
        if (i >= FShifts[k].From) i += FShifts[k].Delta;
    return i;
}

// Caches the folded position so later reads fold fewer entries; the fields written are mutable
// through a const record.
void TRecordsListEh::CatchUp(const TMemoryRecordEh& Rec) const {
    Rec.FIndex = PositionOf(Rec);
    Rec.FShiftsSeen = uint8_t(FShifts.size());
    assert(Rec.FIndex < Count() && FRecList[size_t(Rec.FIndex)] == &Rec &&
           "a record's position from the log");
}

// Checks that each record from From on is listed here at the position it reports. From 0, it also
// checks that each log slot's record points back to that slot. Only asserts call it.
bool TRecordsListEh::CheckConsistency(int From) const {
    for (int i = std::max(0, From); i < Count(); ++i) {
        const TMemoryRecordEh* r = FRecList[size_t(i)];
        if (!r || r->FRecordsList != this || r->FShiftsSeen > FShifts.size() || PositionOf(*r) != i)
            return false;
    }
    if (From > 0) return true;
    for (size_t i = 0; i < FDeltaList.size(); ++i)
        if (FDeltaList[i] && FDeltaList[i]->FUpdateIndex != int(i)) return false;
    return true;
}

// The record's FUpdateIndex is its slot in the log.
void TRecordsListEh::LogRecord(TMemoryRecordEh* Rec) {
    Rec->FUpdateIndex = int(FDeltaList.size());
    FDeltaList.push_back(Rec);
}

// The slot is nulled rather than erased, so other records' FUpdateIndex stay valid until
// CleanupChangedRecs compacts the log.
void TRecordsListEh::UnlogRecord(TMemoryRecordEh* Rec) {
    if (Rec->FUpdateIndex >= 0 && size_t(Rec->FUpdateIndex) < FDeltaList.size() &&
        FDeltaList[size_t(Rec->FUpdateIndex)] == Rec)
        FDeltaList[size_t(Rec->FUpdateIndex)] = nullptr;
    Rec->FUpdateIndex = -1;
}

// Listeners are asked before anything changes. Auto-increment and an immediate apply can also
// throw while the record is still unattached.
void TRecordsListEh::AttachRecord(TMemoryRecordEh* Rec, int Index, bool Fetching) {
    if (Rec->FRecordsList != this) throw Exception(QStringLiteral("Record.RecordsList is not the same."));
    if (Rec->Attached()) throw Exception(QStringLiteral("The record is already attached to RecordsList."));
    if (Index < 0 || Index > Count()) ListIndexError(Index);
    NotifyDataEvent(Rec, Index, rlnRecAddingEh);
    if (!Fetching) {
        SetAutoIncValue(Rec);
        if (!FCachedUpdates && FMemTableData && FMemTableData->HasApplyUpdatesHandlers())
            OfferRecord(Rec, okInserted);
    }
    FRecList.insert(FRecList.begin() + Index, Rec);
    ShiftPositions(Index, 1);
    // The new record's position is written directly, and its seen count includes its own shift, so
    // it is not shifted by it.
    Rec->FIndex = Index;
    Rec->FShiftsSeen = uint8_t(FShifts.size());
    // Fetched records arrive unmodified and stay out of the log.
    if (FCachedUpdates && !Fetching) {
        Rec->FUpdateStatus = usInserted;
        if (Rec->FUpdateIndex < 0) LogRecord(Rec);
    } else {
        Rec->FUpdateStatus = usUnmodified;
    }
    Rec->FEditState = resBrowseEh;
    assert(CheckConsistency(Index));
    NotifyDataEvent(Rec, Index, rlnRecAddedEh);
}

int TRecordsListEh::AddRecord(TMemoryRecordEh* Rec) {
    AttachRecord(Rec, Count(), false);
    return Rec->Index();
}

void TRecordsListEh::InsertRecord(int Index, TMemoryRecordEh* Rec) {
    AttachRecord(Rec, Index, false);
}

// Cached updates are off for the attach and restored on both the normal and the exception path.
int TRecordsListEh::FetchRecord(TMemoryRecordEh* Rec) {
    const bool saved = FCachedUpdates;
    FCachedUpdates = false;
    try {
        AttachRecord(Rec, Count(), true);
    } catch (...) {
        FCachedUpdates = saved;
        throw;
    }
    FCachedUpdates = saved;
    return Rec->Index();
}

// Without cached updates, the record goes at once. With them, an inserted record goes at once, and
// any other record is only marked deleted and logged.
void TRecordsListEh::DeleteRecord(int Index, bool* Made) {
    TMemoryRecordEh* rec = Rec(Index);
    if (!FCachedUpdates) {
        PersistDeleteRecord(Index, Made);
        return;
    }
    switch (rec->FUpdateStatus) {
    case usDeleted:
        throw Exception(QStringLiteral("Can't MarkDel the Deleted record"));
    case usInserted:
        PersistDeleteRecord(Index, Made); // out of the log only once the deletion was not refused
        return;
    default:
        // A modified record keeps its original values, so cancelling or reverting the
        // deletion restores them and an apply sees the original key.
        rec->FUpdateStatus = usDeleted;
        if (rec->FUpdateIndex < 0) LogRecord(rec);
        if (Made) *Made = true;
        NotifyDataEvent(rec, Index, rlnRecMarkedForDelEh);
    }
}

// Listeners may refuse by throwing before anything is removed. Without cached updates, the
// deletion is applied through the shadow table before the record leaves.
void TRecordsListEh::PersistDeleteRecord(int Index, bool* Made) {
    TMemoryRecordEh* rec = Rec(Index);
    NotifyDataEvent(rec, Index, rlnRecDeletingEh);
    Index = rec->Index(); // where the listeners asked left it
    if (!FCachedUpdates) OfferRecord(rec, okDeleted);
    FRecList.erase(FRecList.begin() + Index);
    // The records after the gap move down by one.
    ShiftPositions(Index, -1);
    rec->FIndex = -1;
    UnlogRecord(rec);
    assert(CheckConsistency(Index));
    if (Made) *Made = true;
    // The record is out of the list: it goes whatever a listener of its deletion raised.
    TryFinally([&] { NotifyDataEvent(rec, Index, rlnRecDeletedEh); }, [rec] { delete rec; });
}

// Refused in cached mode, since ranges are removed outright with no marking.
void TRecordsListEh::DeleteRecords(const std::vector<std::pair<int, int>>& Ranges) {
    if (FCachedUpdates)
        throw Exception(QStringLiteral("Delete a range of record in CachedUpdates mode is not supported"));
    PersistDeleteRecords(Ranges);
}

// For example, the ranges {2,4} and {3,6} mark records 2 to 6, each once.
void TRecordsListEh::PersistDeleteRecords(const std::vector<std::pair<int, int>>& Ranges) {
    // Ranges are checked first; overlapping ranges name a record once. Every record is offered
    // before any is removed, and listeners always hear of the new list, also after an error.
    std::vector<bool> marked(FRecList.size(), false);
    for (const auto& r : Ranges) {
        if (r.first < 0 || r.first >= Count()) ListIndexError(r.first);
        if (r.second < r.first || r.second >= Count()) ListIndexError(r.second);
        for (int i = r.first; i <= r.second; ++i)
            marked[size_t(i)] = true;
    }
    try {
        if (!FCachedUpdates)
            for (size_t i = 0; i < marked.size(); ++i)
                if (marked[i]) OfferRecord(FRecList[i], okDeleted);
    } catch (...) {
        NotifyDataEvent(nullptr, -1, rlnListChangedEh);
        throw;
    }
    TMemRecListEh keep;
    std::vector<TMemoryRecordEh*> gone;
    for (size_t i = 0; i < FRecList.size(); ++i)
        if (marked[i])
            gone.push_back(FRecList[i]);
        else
            keep.push_back(FRecList[i]);
    // The kept records are rebuilt in order and numbered again in one pass instead of being
    // shifted.
    FRecList.swap(keep);
    Renumber(0);
    for (TMemoryRecordEh* r : gone) {
        r->FIndex = -1;
        UnlogRecord(r);
    }
    assert(CheckConsistency());
    NotifyDataEvent(nullptr, -1, rlnListChangedEh);
    for (TMemoryRecordEh* r : gone)
        delete r;
}

// Asks the listeners, then moves the record to the deleted list; the record is kept there, not
// freed.
void TRecordsListEh::PersistRemoveRecord(int Index) {
    TMemoryRecordEh* rec = Rec(Index);
    NotifyDataEvent(rec, Index, rlnRecDeletingEh);
    RemoveAskedRecord(rec);
}

// Takes its position after the listeners were asked, parks the record in the deleted list and
// tells the listeners it left.
void TRecordsListEh::RemoveAskedRecord(TMemoryRecordEh* rec) {
    const int Index = rec->Index(); // where the listeners asked left it
    FDeletedList.push_back(rec);
    rec->FInDeletedList = true;
    FRecList.erase(FRecList.begin() + Index);
    ShiftPositions(Index, -1);
    rec->FIndex = -1;
    assert(CheckConsistency(Index));
    NotifyDataEvent(rec, Index, rlnRecDeletedEh);
}

void TRecordsListEh::RevertRecord(int Index) {
    Rec(Index)->RevertRecord();
}

// The member is emptied before any delete runs, so nothing reached during a delete sees a
// half-freed list.
void TRecordsListEh::FreeDeletedList() {
    std::vector<TMemoryRecordEh*> list;
    list.swap(FDeletedList);
    for (TMemoryRecordEh* r : list)
        delete r;
}

// The record leaves the log but stays in the list, flagged, until MergeAsideDeletions runs.
void TRecordsListEh::PutAsideDeletion(TMemoryRecordEh* Rec) {
    UnlogRecord(Rec);
    Rec->FPutAside = true;
    ++FAsideCount;
}

void TRecordsListEh::MergeAsideDeletions() {
    if (FAsideCount == 0) return;
    FAsideCount = 0;
    // Only records still in the list are looked at: one freed meanwhile is in none.
    std::vector<TMemoryRecordEh*> leaving;
    for (TMemoryRecordEh* r : FRecList) {
        if (!r->FPutAside) continue;
        r->FPutAside = false;
        // A record put aside but then reverted or logged again stays in the list.
        if (r->FUpdateStatus == usDeleted && r->FUpdateIndex < 0) leaving.push_back(r);
    }
    // The record becomes an ordinary unmodified one before it leaves, so it reaches the deleted
    // list with no originals or update error.
    for (TMemoryRecordEh* r : leaving) {
        r->FUpdateStatus = usUnmodified;
        r->ClearOldData();
        r->FHasOldData = false;
        r->ClearUpdateError();
    }
    // Each single removal moves the records after it and tells every listener (key indexes
    // renumber their entries): few go one by one, many in one pass.
    constexpr size_t OneByOne = 32;
    // Each single removal runs on even if one throws, and the first error is raised once all have
    // run.
    if (leaving.size() <= OneByOne) {
        TNoticeErrors errors;
        for (TMemoryRecordEh* r : leaving)
            errors.Run([&] { RemoveAskedRecord(r); });
        errors.Raise();
        return;
    }
    // Reserved first, so the push_backs that follow cannot fail partway through.
    FDeletedList.reserve(FDeletedList.size() + leaving.size());
    for (TMemoryRecordEh* r : leaving) {
        r->FInDeletedList = true;
        FDeletedList.push_back(r);
    }
    TMemRecListEh keep;
    for (TMemoryRecordEh* r : FRecList)
        if (!r->FInDeletedList) keep.push_back(r);
    FRecList.swap(keep);
    Renumber(0);
    for (TMemoryRecordEh* r : leaving)
        r->FIndex = -1;
    assert(CheckConsistency());
    NotifyDataEvent(nullptr, -1, rlnListChangedEh);
}

// A listener refusing a deletion stops the merge at that record, which stays logged with the
// ones after it. One that raises once a record is merged does not: the merge goes on, and the
// first error is raised when the log is empty. Deletions leave the list together at the end.
void TRecordsListEh::MergeChangeLog() {
    // A copy, because MergeChanges and PutAsideDeletion null slots in FDeltaList while this walks
    // it.
    std::vector<TMemoryRecordEh*> log = FDeltaList;
    TNoticeErrors errors;
    bool refused = false;
    for (TMemoryRecordEh* r : log) {
        if (!r) continue;
        if (r->FUpdateStatus == usDeleted) {
            errors.Run([&] {
                try {
                    r->AskMerge();
                } catch (...) {
                    refused = true;
                    throw;
                }
            });
            if (refused) break;
            PutAsideDeletion(r);
            continue;
        }
        errors.Run([&] { r->MergeChanges(); });
    }
    errors.Run([&] { MergeAsideDeletions(); });
    // After a refusal, the log and the deleted list stay for a later merge; otherwise both are
    // emptied.
    if (!refused) {
        FreeDeletedList();
        FDeltaList.clear();
    }
    errors.Raise();
}

// The unique keys are checked before anything changes. The callback leaves inserted records out,
// since they will go, and judges changed records by their old values.
void TRecordsListEh::CancelUpdates() {
    // A unique key another record took meanwhile (while changes were not logged) refuses the
    // cancel before anything is restored.
    for (int i = 0; i < FIndexes->Count(); ++i)
        FIndexes->Items(i)->CheckUniqueAfter([](TMemoryRecordEh* r, TDataValueVersionEh& version) {
            if (r->FUpdateStatus == usInserted) return false;
            if (r->FUpdateStatus != usUnmodified && r->FHasOldData) version = dvvOldValueEh;
            return true;
        });
    // Every record is restored (none stops the walk), and listeners always end with a
    // whole-list change before the inserted records are freed.
    std::vector<TMemoryRecordEh*> freed;
    // Walks from the end, so erasing an inserted record never moves one still to be visited.
    for (int i = Count() - 1; i >= 0; --i) {
        TMemoryRecordEh* r = FRecList[size_t(i)];
        switch (r->FUpdateStatus) {
        case usUnmodified:
            break;
        case usModified:
        case usDeleted:
            // A deleted record also gets its original values back and becomes unmodified.
            if (r->FHasOldData) r->FData = r->TakeOldData();
            r->ClearOldData();
            r->FHasOldData = false;
            r->FUpdateStatus = usUnmodified;
            r->FUpdateIndex = -1;
            r->ClearUpdateError();
            break;
        case usInserted:
            FRecList.erase(FRecList.begin() + i);
            r->FIndex = -1;
            r->FUpdateIndex = -1;
            freed.push_back(r);
            break;
        }
    }
    Renumber(0);
    FDeltaList.clear();
    // The inserted records are deleted whether or not a listener throws.
    try {
        NotifyDataEvent(nullptr, -1, rlnListChangedEh);
    } catch (...) {
        for (TMemoryRecordEh* r : freed)
            delete r;
        throw;
    }
    for (TMemoryRecordEh* r : freed)
        delete r;
}

// Compacts the log and renumbers each record's FUpdateIndex. For example, [A, null, B] becomes [A,
// B], and B's index goes from 2 to 1.
void TRecordsListEh::CleanupChangedRecs() {
    FreeDeletedList();
    std::vector<TMemoryRecordEh*> log;
    for (TMemoryRecordEh* r : FDeltaList)
        if (r) {
            r->FUpdateIndex = int(log.size());
            log.push_back(r);
        }
    FDeltaList.swap(log);
}

void TRecordsListEh::RefreshRecord(int Index, TMemoryRecordEh* FromRec) {
    Rec(Index)->RefreshRecord(FromRec);
}

// Does nothing when the list has no owning table.
void TRecordsListEh::SetAutoIncValue(TMemoryRecordEh* Rec) {
    if (FMemTableData) FMemTableData->SetAutoIncValue(Rec);
}

Variant TRecordsListEh::GetValue(int RecNo, int ValNo) const {
    return Rec(RecNo)->GetDataValue(ValNo, dvvValueEh);
}

// Checks ValNo against the structure and writes the value between the changing and changed events.
// Unlike SetDataValue, no ConvertValue is called.
void TRecordsListEh::SetValue(int Index, int ValNo, const Variant& Value) {
    TMemoryRecordEh* r = Rec(Index);
    if (ValNo < 0 || ValNo >= RecValCount()) ListIndexError(ValNo);
    NotifyDataEvent(r, Index, rlnRecChangingEh);
    if (size_t(ValNo) >= r->FData.size()) r->FData.resize(size_t(ValNo) + 1, NullValue());
    r->FData.Set(size_t(ValNo), Value);
    NotifyDataEvent(r, Index, rlnRecChangedEh);
}

// Range-checked access to a listed record.
TMemoryRecordEh* TRecordsListEh::Rec(int Index) const {
    if (Index < 0 || Index >= Count()) ListIndexError(Index);
    return FRecList[size_t(Index)];
}

// Never replaces a record. Every call throws, except with the record already in that slot.
void TRecordsListEh::SetRec(int Index, TMemoryRecordEh* Value) {
    TMemoryRecordEh* current = Rec(Index);
    // Only the slot would change, behind the back of the change log, the indexes and the views:
    // an empty slot, another list's record, a record listed elsewhere (one record in two slots)
    // or a new one (the slot's record lost to every listener) would break them all.
    if (!Value || Value->FRecordsList != this)
        throw Exception(QStringLiteral("Record.RecordsList is not the same."));
    if (Value == current) return;
    if (Value->Attached()) throw Exception(QStringLiteral("The record is already attached to RecordsList."));
    throw Exception(
        QStringLiteral("A listed record can not be replaced in its slot: add the new record instead."));
}

// Tries the record's own position first, then searches the list linearly, for example for a record
// of another list.
int TRecordsListEh::IndexOf(TMemoryRecordEh* Item) const {
    if (const int i = Item ? Item->Index() : -1; i >= 0 && i < Count() && FRecList[size_t(i)] == Item)
        return i;
    for (int i = 0; i < Count(); ++i)
        if (FRecList[size_t(i)] == Item) return i;
    return -1;
}

void TRecordsListEh::Move(int CurIndex, int NewIndex) {
    if (CurIndex == NewIndex) return;
    TMemoryRecordEh* r = Rec(CurIndex);
    // Called only to check the target index before anything moves.
    Rec(NewIndex);
    FRecList.erase(FRecList.begin() + CurIndex);
    FRecList.insert(FRecList.begin() + NewIndex, r);
    // Only the positions between the two indexes change; renumbering from the lower one covers
    // them.
    Renumber(std::min(CurIndex, NewIndex));
    assert(CheckConsistency(std::min(CurIndex, NewIndex)));
    NotifyRecordMoved(r, CurIndex, NewIndex);
}

// A Hoare-style partition. The left part is sorted by recursion and the right part by the loop.
void TRecordsListEh::QuickSort(int L, int R, TObject* ParamSort, const TCompareRecords& Compare) {
    int I;
    do {
        I = L;
        int J = R;
        TMemoryRecordEh* pivot = FRecList[size_t((L + R) / 2)];
        do {
            // The scans stop at the range's ends: a comparison that is no order never reads
            // outside the list.
            while (I < R && Compare(FRecList[size_t(I)], pivot, ParamSort) < 0)
                ++I;
            while (J > L && Compare(FRecList[size_t(J)], pivot, ParamSort) > 0)
                --J;
            if (I <= J) {
                std::swap(FRecList[size_t(I)], FRecList[size_t(J)]);
                ++I;
                --J;
            }
        } while (I <= J);
        if (L < J) QuickSort(L, J, ParamSort, Compare);
        L = I;
    } while (I < R);
}

// A single record is still renumbered and announced.
void TRecordsListEh::SortData(TObject* ParamSort, const TCompareRecords& Compare) {
    if (Count() == 0) return;
    if (Count() > 1) {
        // A comparison that raises leaves the records where they were.
        TMemRecListEh before = FRecList;
        try {
            QuickSort(0, Count() - 1, ParamSort, Compare);
        } catch (...) {
            FRecList.swap(before);
            throw;
        }
    }
    Renumber(0);
    assert(CheckConsistency());
    NotifyDataEvent(nullptr, -1, rlnListChangedEh);
}

// An extra EndUpdate is ignored. The last nested one sends a single whole-list change for
// everything held back.
void TRecordsListEh::EndUpdate() {
    if (FUpdateCount == 0) return;
    if (--FUpdateCount == 0) NotifyDataEvent(nullptr, -1, rlnListChangedEh);
}

// The deleted list, the log links and the indexes are cleared before the records are deleted. The
// shift log and the put-aside count go with the records.
void TRecordsListEh::Clear() {
    FreeDeletedList();
    for (TMemoryRecordEh* r : FDeltaList)
        if (r) r->FUpdateIndex = -1;
    FDeltaList.clear();
    for (int i = 0; i < FIndexes->Count(); ++i)
        FIndexes->Items(i)->ClearIndex();
    TMemRecListEh recs;
    recs.swap(FRecList);
    FShifts.clear();
    FAsideCount = 0;
    for (TMemoryRecordEh* r : recs) {
        r->FIndex = -1;
        delete r;
    }
    NotifyDataEvent(nullptr, -1, rlnListChangedEh);
}

// The counters are raised even while updates are held, but nothing is delivered then. For a change
// not yet made, the indexes are asked first and then the table, and any exception propagates as a
// refusal.
void TRecordsListEh::NotifyDataEvent(TMemoryRecordEh* MemRec, int Index, TRecordsListNotification Action) {
    if (ChangeAlreadyMade(Action)) ++FChangeCount;
    if (Action == rlnRecAddedEh || Action == rlnRecDeletedEh || Action == rlnListChangedEh) ++FRowsChangeCount;
    if (FUpdateCount > 0) return;
    if (!ChangeAlreadyMade(Action)) {
        FIndexes->RecordsListNotification(MemRec, Index, Action);
        if (FMemTableData) {
            const uint64_t before = FChangeCount;
            FMemTableData->DataEvent(MemRec, Index, Action);
            // A listener changed the list while it was asked: the keys are judged again against
            // the list as it now is, so that no change made meanwhile slips past them.
            if (FChangeCount != before)
                FIndexes->RecordsListNotification(
                    MemRec, MemRec && MemRec->Attached() ? MemRec->Index() : Index, Action);
        }
        return;
    }
    // The views follow a change already made whatever an index raised.
    TNoticeErrors errors;
    errors.Run([&] { FIndexes->RecordsListNotification(MemRec, Index, Action); });
    if (FMemTableData) errors.Run([&] { FMemTableData->DataEvent(MemRec, Index, Action); });
    errors.Raise();
}

// Delivered at once, even while updates are held.
void TRecordsListEh::NotifyRecordMoved(TMemoryRecordEh* Item, int OldIndex, int NewIndex) {
    ++FChangeCount;
    ++FRowsChangeCount;
    FIndexes->RecordMoved(Item, OldIndex, NewIndex);
    if (FMemTableData) FMemTableData->RecordMoved(Item, OldIndex, NewIndex);
}

// Replays the change in a one-record shadow list with cached updates on and applies it through
// ApplyUpdates. For inserts and modifications, the shadow record's values, as the apply left them,
// come back into Rec.
void TRecordsListEh::OfferRecord(TMemoryRecordEh* Rec, TOfferKind Kind) {
    if (!FMemTableData) return;
    std::unique_ptr<TMemTableDataShadowEh> shadow(new TMemTableDataShadowEh(FMemTableData));
    shadow->SetShadowedRecord(Rec);
    TRecordsListEh* sl = shadow->RecordsList();
    sl->SetCachedUpdates(true);
    TMemoryRecordEh* sr = sl->NewRecord();
    switch (Kind) {
    case okModified:
        // The fetch carries the earliest values unlogged, and the edit and post then log them as
        // the originals of a modified record.
        for (int i = 0; i < RecValCount(); ++i)
            sr->FData.Set(size_t(i), Rec->GetDataValue(i, dvvOldestValue));
        sl->FetchRecord(sr);
        sr->Edit();
        sr->FData = Rec->FData;
        sr->Post();
        break;
    case okInserted:
        // Posting from insert state adds the record through AddRecord, logged as inserted.
        sr->FData = Rec->FData;
        sr->Post();
        break;
    case okDeleted:
        for (int i = 0; i < RecValCount(); ++i)
            sr->FData.Set(size_t(i), Rec->GetDataValue(i, dvvOldestValue));
        sl->FetchRecord(sr);
        // In cached mode, this only marks the fetched record deleted and logs it.
        sl->DeleteRecord(sr->Index());
        break;
    }
    FMemTableData->ApplyUpdates(shadow.get());
    if (Kind != okDeleted) Rec->FData = sr->FData;
}
