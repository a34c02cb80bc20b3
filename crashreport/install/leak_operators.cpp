// The program's operator new and delete: the leak catcher's (a plain pass-through to the allocator
// while it is off). The over-aligned forms are not tracked.

#include "crashreport/leaks/leak_catcher.h"

#include <cstdlib>
#include <new>

namespace {

void *allocate(std::size_t size, void *frame)
{
    for (;;) {
        if (void *block = crashtrap::LeakAllocate(size, frame))
            return block;
        const std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        handler();
    }
}

void *allocateNoThrow(std::size_t size, void *frame) noexcept
{
    try {
        return allocate(size, frame);
    } catch (...) {
        return nullptr;
    }
}

void *allocateAligned(std::size_t size, std::align_val_t alignment)
{
    const auto align = static_cast<std::size_t>(alignment);
    for (;;) {
        if (void *block = std::aligned_alloc(align, (size + align - 1) / align * align))
            return block;
        const std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        handler();
    }
}

} // namespace

void *operator new(std::size_t size)
{
    return allocate(size, __builtin_frame_address(0));
}
void *operator new[](std::size_t size)
{
    return allocate(size, __builtin_frame_address(0));
}
void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    return allocateNoThrow(size, __builtin_frame_address(0));
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept
{
    return allocateNoThrow(size, __builtin_frame_address(0));
}
void operator delete(void *block) noexcept
{
    crashtrap::LeakFree(block);
}
void operator delete[](void *block) noexcept
{
    crashtrap::LeakFree(block);
}
void operator delete(void *block, std::size_t) noexcept
{
    crashtrap::LeakFree(block);
}
void operator delete[](void *block, std::size_t) noexcept
{
    crashtrap::LeakFree(block);
}
void operator delete(void *block, const std::nothrow_t &) noexcept
{
    crashtrap::LeakFree(block);
}
void operator delete[](void *block, const std::nothrow_t &) noexcept
{
    crashtrap::LeakFree(block);
}

void *operator new(std::size_t size, std::align_val_t alignment)
{
    return allocateAligned(size, alignment);
}
void *operator new[](std::size_t size, std::align_val_t alignment)
{
    return allocateAligned(size, alignment);
}
void operator delete(void *block, std::align_val_t) noexcept
{
    std::free(block);
}
void operator delete[](void *block, std::align_val_t) noexcept
{
    std::free(block);
}
void operator delete(void *block, std::size_t, std::align_val_t) noexcept
{
    std::free(block);
}
void operator delete[](void *block, std::size_t, std::align_val_t) noexcept
{
    std::free(block);
}
