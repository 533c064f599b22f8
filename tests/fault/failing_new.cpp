// This test program's operator new and delete: plain malloc and free, with
// the nothrow form (the one that record blocks come from) failing on demand.
#include "fault/failing_new.h"

#include <cstdlib>
#include <functional>
#include <new>
#include <unordered_set>

namespace {

long allowed = -1;
long made = 0;

// The set of live blocks must not allocate through the operator new it watches.
template <typename T>
struct MallocAllocator {
    using value_type = T;
    MallocAllocator() = default;
    template <typename U>
    MallocAllocator(const MallocAllocator<U>&)
    {
    }
    T* allocate(std::size_t n)
    {
        if (void* p = std::malloc(n * sizeof(T)))
            return static_cast<T*>(p);
        throw std::bad_alloc();
    }
    void deallocate(T* p, std::size_t) { std::free(p); }
    template <typename U>
    bool operator==(const MallocAllocator<U>&) const
    {
        return true;
    }
};

using BlockSet =
    std::unordered_set<void*, std::hash<void*>, std::equal_to<void*>, MallocAllocator<void*>>;

// Never destroyed: deletes may come after static destructors have run.
BlockSet& live_blocks()
{
    static BlockSet* blocks = new (std::malloc(sizeof(BlockSet))) BlockSet;
    return *blocks;
}

void* allocate(std::size_t size)
{
    return std::malloc(size ? size : 1);
}

void* allocate_or_throw(std::size_t size)
{
    if (void* p = allocate(size))
        return p;
    throw std::bad_alloc();
}

void* allocate_block(std::size_t size)
{
    if (allowed == 0)
        return nullptr;
    if (allowed > 0)
        --allowed;
    void* p = allocate(size);
    if (p) {
        ++made;
        live_blocks().insert(p);
    }
    return p;
}

void release(void* p)
{
    if (!p)
        return;
    if (!live_blocks().empty())
        live_blocks().erase(p);
    std::free(p);
}

} // namespace

void fail_record_blocks_after(long allocations)
{
    allowed = allocations;
}

long record_blocks_made()
{
    return made;
}

long record_blocks_live()
{
    return static_cast<long>(live_blocks().size());
}

void* operator new(std::size_t size)
{
    return allocate_or_throw(size);
}
void* operator new[](std::size_t size)
{
    return allocate_or_throw(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate_block(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate_block(size);
}
void operator delete(void* p) noexcept
{
    release(p);
}
void operator delete[](void* p) noexcept
{
    release(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    release(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    release(p);
}
