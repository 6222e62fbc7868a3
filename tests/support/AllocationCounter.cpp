/*
 * Routes the replaced global new and delete operators through malloc, posix_memalign and free,
 * passing a counting hook on the way. A Scope's constructor zeroes one process-wide tally and
 * opens the gate; its destructor closes it. Scopes must not overlap, since a second one resets the
 * first's tally and whichever ends first stops counting for both.
 */
#include "AllocationCounter.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<bool> counting { false };
std::atomic<long> calls { 0 };

// Must never use operator new itself, which would call back into here without end.
void note() noexcept
{
    if (counting.load (std::memory_order_relaxed))
        calls.fetch_add (1, std::memory_order_relaxed);
}

void* allocate (std::size_t size)
{
    note();
    // malloc (0) may return null, which would look like failure here.
    if (auto* memory = std::malloc (size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    note();
    void* memory = nullptr;
    // posix_memalign rejects alignments below pointer size, so with 8-byte pointers a request for
    // 4 becomes 8.
    const auto align = std::max (static_cast<std::size_t> (alignment), sizeof (void*));
    if (posix_memalign (&memory, align, size == 0 ? 1 : size) == 0)
        return memory;
    throw std::bad_alloc();
}

void release (void* memory) noexcept
{
    if (memory == nullptr)
        return;
    // A new and its matching delete therefore count as 2, while deleting null counts nothing.
    note();
    std::free (memory);
}
} // namespace

namespace AllocationCounter
{
Scope::Scope()
{
    // Zeroed before the gate opens, so no counted call is wiped.
    calls.store (0);
    counting.store (true);
}

Scope::~Scope()
{
    counting.store (false);
}

long Scope::heapCalls() const
{
    return calls.load();
}
} // namespace AllocationCounter

// clang-format off
void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
// An exception escaping a noexcept function would terminate the program, so failure becomes null.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void operator delete (void* memory) noexcept { release (memory); }
void operator delete[] (void* memory) noexcept { release (memory); }
void operator delete (void* memory, std::size_t) noexcept { release (memory); }
void operator delete[] (void* memory, std::size_t) noexcept { release (memory); }
void operator delete (void* memory, std::align_val_t) noexcept { release (memory); }
void operator delete[] (void* memory, std::align_val_t) noexcept { release (memory); }
void operator delete (void* memory, std::size_t, std::align_val_t) noexcept { release (memory); }
void operator delete[] (void* memory, std::size_t, std::align_val_t) noexcept { release (memory); }
// clang-format on
