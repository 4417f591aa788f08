#pragma once
// The allocator of geometry arrays: every block starts on a 64-byte boundary.
// A block is taken from the global operator new with a few spare elements;
// the address handed out is the raw address rounded up to a multiple of 64,
// and the raw address itself is kept just after the n elements, at
// block + n × sizeof(T), where deallocate(p, n) finds it. The spare elements
// cover the 63 bytes of rounding and a whole 64-bit pointer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

class CAlignedAllocatorBase
{
public:
    static constexpr std::size_t kAlignment = 64;
    // Bytes the spare elements must cover: the worst rounding plus the
    // stored address.
    static constexpr std::size_t kSlackBytes = kAlignment + sizeof(void*);

    // The smallest whole number of elements of elementSize bytes that covers
    // kSlackBytes.
    static constexpr std::size_t SpareElements(std::size_t elementSize)
    {
        return (kSlackBytes + elementSize - 1) / elementSize;
    }

protected:
    // Throws std::bad_array_new_length when n elements and the spares do not
    // fit in a size (where a signed count would have wrapped round).
    static void* AllocateBlock(std::size_t n, std::size_t elementSize)
    {
        const std::size_t spare = SpareElements(elementSize);
        const std::size_t maxCount = std::numeric_limits<std::ptrdiff_t>::max() / elementSize;
        if (n > maxCount - spare)
            throw std::bad_array_new_length();
        void* raw = ::operator new((n + spare) * elementSize);
        const std::uintptr_t address =
            (reinterpret_cast<std::uintptr_t>(raw) + (kAlignment - 1)) & ~static_cast<std::uintptr_t>(kAlignment - 1);
        char* block = reinterpret_cast<char*>(address);
        // The slot after the elements may not be pointer-aligned.
        std::memcpy(block + n * elementSize, &raw, sizeof raw);
        return block;
    }

    static void FreeBlock(void* p, std::size_t n, std::size_t elementSize)
    {
        if (p == nullptr)
            return;
        void* raw = nullptr;
        std::memcpy(&raw, static_cast<char*>(p) + n * elementSize, sizeof raw);
        ::operator delete(raw);
    }
};

template <class T>
class CAlignedAllocator : public CAlignedAllocatorBase
{
public:
    using value_type = T;

    CAlignedAllocator() noexcept = default;
    template <class U>
    CAlignedAllocator(const CAlignedAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t n) { return static_cast<T*>(AllocateBlock(n, sizeof(T))); }
    // p must come from allocate(n) with the same n; a null p frees nothing.
    void deallocate(T* p, std::size_t n) noexcept { FreeBlock(p, n, sizeof(T)); }

    template <class U>
    bool operator==(const CAlignedAllocator<U>&) const noexcept
    {
        return true;
    }
};
