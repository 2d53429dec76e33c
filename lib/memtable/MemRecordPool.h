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
