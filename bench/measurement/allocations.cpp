/*
 * Replaces the global operator new and delete, so that every size asked of it is counted before
 * malloc serves it.
 */
#include "bench/measurement/allocations.h"

#include <cstdlib>
#include <new>

void* operator new(size_t size)
{
    bench::Bytes_Allocated += size;
    if (void* const block = std::malloc(size))
        return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, size_t) noexcept
{
    std::free(block);
}
