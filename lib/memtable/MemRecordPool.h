#pragma once
// Memory for the records of the stores: blocks of one size are cut from slabs shared by all
// records of that size, and the large slabs may be backed by huge pages, so that loading a
// large store takes few page faults. Blocks are 8-byte aligned.

#include <cstddef>

namespace MemRecordPool {
void* Allocate(size_t Size);
void Free(void* Block) noexcept;
// Blocks without the header word, for owners that know each block's size (a record's texts):
// 8 bytes fewer each. Free with the size they were allocated with.
void* AllocateSized(size_t Size);
void FreeSized(void* Block, size_t Size) noexcept;
} // namespace MemRecordPool

// Containers of many small blocks (a grouped table's lists and footer values) whose memory is
// taken from the pools rather than the heap.
template <class T> class TPoolAllocatorEh {
public:
    using value_type = T;
    TPoolAllocatorEh() noexcept = default;
    template <class U> TPoolAllocatorEh(const TPoolAllocatorEh<U>&) noexcept {}
    T* allocate(size_t n) { return static_cast<T*>(MemRecordPool::AllocateSized(n * sizeof(T))); }
    void deallocate(T* p, size_t n) noexcept { MemRecordPool::FreeSized(p, n * sizeof(T)); }
    template <class U> bool operator==(const TPoolAllocatorEh<U>&) const noexcept { return true; }
};
