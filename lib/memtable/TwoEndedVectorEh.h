#pragma once
// A contiguous list of plain values (pointers, numbers) that keeps spare room before its first
// element as well as after its last. An element put in or taken out in the middle moves the
// shorter side of the list, not always the tail: a change at a random place moves a quarter of
// the list on average instead of a half. Everything else reads as a std::vector: iterators are
// plain pointers, and an index names the same element it would in a vector.
//
// Unlike a vector, a change may move the elements before the changed place instead of those after
// it: every iterator and pointer into the list is invalid after any insert or erase.

#include "lib/memtable/HugePageAllocatorEh.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <type_traits>
#include <utility>

template <class T> class TTwoEndedVectorEh {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "elements are moved as bytes");

public:
    using value_type = T;
    using size_type = size_t;
    using difference_type = ptrdiff_t;
    using reference = T&;
    using const_reference = const T&;
    using pointer = T*;
    using const_pointer = const T*;
    using iterator = T*;
    using const_iterator = const T*;

    TTwoEndedVectorEh() noexcept = default;
    explicit TTwoEndedVectorEh(size_t Count) { resize(Count); }
    TTwoEndedVectorEh(size_t Count, const T& Value) { resize(Count, Value); }
    template <class It, class = std::enable_if_t<!std::is_integral_v<It>>> TTwoEndedVectorEh(It First, It Last) {
        assign(First, Last);
    }
    TTwoEndedVectorEh(std::initializer_list<T> Values) { assign(Values.begin(), Values.end()); }
    TTwoEndedVectorEh(const TTwoEndedVectorEh& Other) { assign(Other.begin(), Other.end()); }
    TTwoEndedVectorEh(TTwoEndedVectorEh&& Other) noexcept { swap(Other); }
    ~TTwoEndedVectorEh() { Release(); }

    TTwoEndedVectorEh& operator=(const TTwoEndedVectorEh& Other) {
        if (this != &Other) assign(Other.begin(), Other.end());
        return *this;
    }
    TTwoEndedVectorEh& operator=(TTwoEndedVectorEh&& Other) noexcept {
        if (this != &Other) {
            TTwoEndedVectorEh gone(std::move(*this));
            swap(Other);
        }
        return *this;
    }

    size_t size() const noexcept { return FSize; }
    bool empty() const noexcept { return FSize == 0; }
    size_t capacity() const noexcept { return FCap; }

    T* data() noexcept { return FBuf + FOff; }
    const T* data() const noexcept { return FBuf + FOff; }
    iterator begin() noexcept { return data(); }
    iterator end() noexcept { return data() + FSize; }
    const_iterator begin() const noexcept { return data(); }
    const_iterator end() const noexcept { return data() + FSize; }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }

    T& operator[](size_t I) noexcept {
        assert(I < FSize);
        return FBuf[FOff + I];
    }
    const T& operator[](size_t I) const noexcept {
        assert(I < FSize);
        return FBuf[FOff + I];
    }
    T& front() noexcept { return (*this)[0]; }
    const T& front() const noexcept { return (*this)[0]; }
    T& back() noexcept { return (*this)[FSize - 1]; }
    const T& back() const noexcept { return (*this)[FSize - 1]; }

    void clear() noexcept {
        FSize = 0;
        FOff = 0;
    }
    void reserve(size_t Count) {
        if (Count > FCap - FOff) Reallocate(std::max(Count, FSize), 0);
    }
    void resize(size_t Count, const T& Value = T()) {
        if (Count > FSize) {
            const size_t added = Count - FSize;
            const T copy = Value; // Value may live in the list
            T* at = OpenAt(FSize, added);
            std::fill(at, at + added, copy);
        } else {
            FSize = Count;
        }
    }
    void push_back(const T& Value) {
        if (FOff + FSize < FCap) {
            FBuf[FOff + FSize++] = Value;
            return;
        }
        const T copy = Value; // Value may live in the list
        *OpenAt(FSize, 1) = copy;
    }

    template <class It, class = std::enable_if_t<!std::is_integral_v<It>>> void assign(It First, It Last) {
        TTwoEndedVectorEh made;
        if constexpr (std::is_base_of_v<std::forward_iterator_tag, typename std::iterator_traits<It>::iterator_category>)
            made.reserve(size_t(std::distance(First, Last)));
        for (; First != Last; ++First) made.push_back(*First);
        swap(made);
    }
    void assign(size_t Count, const T& Value) {
        TTwoEndedVectorEh made(Count, Value);
        swap(made);
    }

    iterator insert(const_iterator Pos, const T& Value) { return insert(Pos, size_t(1), Value); }
    iterator insert(const_iterator Pos, size_t Count, const T& Value) {
        const T copy = Value;
        T* at = OpenAt(IndexOf(Pos), Count);
        std::fill(at, at + Count, copy);
        return at;
    }
    template <class It, class = std::enable_if_t<!std::is_integral_v<It>>>
    iterator insert(const_iterator Pos, It First, It Last) {
        const size_t i = IndexOf(Pos);
        // The source may lie in this list: copied out before the list moves.
        TTwoEndedVectorEh values(First, Last);
        T* at = OpenAt(i, values.size());
        if (!values.empty()) std::memcpy(static_cast<void*>(at), values.data(), values.size() * sizeof(T));
        return at;
    }

    iterator erase(const_iterator Pos) { return erase(Pos, Pos + 1); }
    iterator erase(const_iterator First, const_iterator Last) {
        const size_t i = IndexOf(First);
        const size_t k = IndexOf(Last) - i;
        if (k == 0) return begin() + i;
        const size_t after = FSize - i - k;
        if (i < after) {
            // The elements before the gap move up to close it.
            if (i) std::memmove(static_cast<void*>(FBuf + FOff + k), FBuf + FOff, i * sizeof(T));
            FOff += k;
        } else if (after) {
            std::memmove(static_cast<void*>(FBuf + FOff + i), FBuf + FOff + i + k, after * sizeof(T));
        }
        FSize -= k;
        if (FSize == 0) FOff = 0;
        return begin() + i;
    }

    void swap(TTwoEndedVectorEh& Other) noexcept {
        std::swap(FBuf, Other.FBuf);
        std::swap(FCap, Other.FCap);
        std::swap(FOff, Other.FOff);
        std::swap(FSize, Other.FSize);
    }
    friend void swap(TTwoEndedVectorEh& A, TTwoEndedVectorEh& B) noexcept { A.swap(B); }

    friend bool operator==(const TTwoEndedVectorEh& A, const TTwoEndedVectorEh& B) {
        return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin());
    }
    friend bool operator!=(const TTwoEndedVectorEh& A, const TTwoEndedVectorEh& B) { return !(A == B); }

private:
    size_t IndexOf(const_iterator Pos) const noexcept {
        assert(Pos >= begin() && Pos <= end());
        return size_t(Pos - begin());
    }

    // Makes room for Count elements before index I and returns where they go; their values are
    // left as they were. The shorter side moves when it has the room; when it has not, the list
    // is laid out again with room on both sides (in a larger buffer once it is half full), never
    // by moving the longer side, which would leave the shorter one as full as before.
    T* OpenAt(size_t I, size_t Count) {
        assert(I <= FSize);
        if (Count == 0) return FBuf + FOff + I;
        const size_t after = FSize - I;
        if (I < after ? FOff >= Count : FCap - FOff - FSize >= Count) {
            if (I < after) {
                if (I) std::memmove(static_cast<void*>(FBuf + FOff - Count), FBuf + FOff, I * sizeof(T));
                FOff -= Count;
            } else if (after) {
                std::memmove(static_cast<void*>(FBuf + FOff + I + Count), FBuf + FOff + I, after * sizeof(T));
            }
        } else {
            Relayout(I, Count);
        }
        FSize += Count;
        return FBuf + FOff + I;
    }

    // A new buffer with the gap of Count elements at I already open (FSize not yet counted). It
    // doubles once the list would fill more than half of the present one, so that a run of
    // changes at one end lays the list out again only after as many changes as it has entries.
    void Relayout(size_t I, size_t Count) {
        const size_t need = FSize + Count;
        const size_t cap = need > FCap / 2 ? std::max({need, FCap * 2, size_t(16)}) : FCap;
        // The spare room goes mostly to the side that was short of it.
        const size_t spare = cap - need;
        const size_t front = I < FSize - I ? spare - spare / 4 : spare / 4;
        T* buf = THugePageAllocatorEh<T>().allocate(cap);
        if (I) std::memcpy(static_cast<void*>(buf + front), FBuf + FOff, I * sizeof(T));
        if (FSize - I) std::memcpy(static_cast<void*>(buf + front + I + Count), FBuf + FOff + I, (FSize - I) * sizeof(T));
        Release();
        FBuf = buf;
        FCap = cap;
        FOff = front;
    }

    // A new buffer of Cap elements holding the list from index Front on.
    void Reallocate(size_t Cap, size_t Front) {
        T* buf = THugePageAllocatorEh<T>().allocate(Cap);
        if (FSize) std::memcpy(static_cast<void*>(buf + Front), FBuf + FOff, FSize * sizeof(T));
        Release();
        FBuf = buf;
        FCap = Cap;
        FOff = Front;
    }

    void Release() noexcept {
        if (FBuf) THugePageAllocatorEh<T>().deallocate(FBuf, FCap);
        FBuf = nullptr;
        FCap = 0;
        FOff = 0;
    }

    T* FBuf = nullptr;
    size_t FCap = 0;
    size_t FOff = 0;
    size_t FSize = 0;
};
