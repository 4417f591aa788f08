/*
 * Checks an allocator that returns blocks on 64-byte boundaries and stores the raw address of each
 * allocation beside the elements, so that deallocate can find it again. The typed tests run over
 * element sizes from 1 to 136 bytes, directly and through std::vector. The plain tests cover the
 * two ends of the count: zero elements, and counts whose byte size would overflow.
 */
#include "graphics/AlignedAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{

// An array of bytes needs no alignment of its own, so an aligned block is the allocator's doing.
template <std::size_t N>
struct Element
{
    unsigned char bytes[N];
};

template <class T>
class AlignedAllocatorTest : public testing::Test
{
};

using ElementTypes = testing::Types<Element<1>, Element<2>, Element<4>, Element<12>, Element<16>, Element<48>,
                                    Element<64>, Element<136>>;

class ElementNames
{
public:
    template <class T>
    static std::string GetName(int)
    {
        return "Size" + std::to_string(sizeof(T));
    }
};

bool IsAligned(const void* p) { return reinterpret_cast<std::uintptr_t>(p) % 64 == 0; }

} // namespace

TYPED_TEST_SUITE(AlignedAllocatorTest, ElementTypes, ElementNames);

// Every byte of every element and of the stored address is written; the
// sanitizer build catches a block that is one byte short.
TYPED_TEST(AlignedAllocatorTest, BlocksAreAlignedAndHoldEveryElement)
{
    CAlignedAllocator<TypeParam> allocator;
    const std::size_t spare = CAlignedAllocatorBase::SpareElements(sizeof(TypeParam));
    // The spare elements must cover a shift of up to 63 bytes plus the stored pointer, without one
    // element too many. With 8-byte pointers that is 71 bytes: size 12 needs 6 elements (72
    // bytes), size 136 just one.
    EXPECT_GE(spare * sizeof(TypeParam), 63 + sizeof(void*));
    EXPECT_LT((spare - 1) * sizeof(TypeParam), 64 + sizeof(void*));
    for (std::size_t n : {0u, 1u, 2u, 3u, 7u, 63u, 64u, 65u, 1000u})
    {
        std::vector<TypeParam*> blocks;
        for (int k = 0; k < 8; ++k) // several blocks: different raw offsets
        {
            TypeParam* p = allocator.allocate(n);
            ASSERT_NE(p, nullptr);
            EXPECT_TRUE(IsAligned(p)) << n;
            if (n > 0)
                std::memset(static_cast<void*>(p), 0xA5, n * sizeof(TypeParam));
            blocks.push_back(p);
        }
        // Read back only once all eight blocks exist, so an address stored into a neighbour's
        // elements would show.
        for (TypeParam* p : blocks)
        {
            for (std::size_t i = 0; i < n * sizeof(TypeParam); ++i)
                ASSERT_EQ(reinterpret_cast<unsigned char*>(p)[i], 0xA5);
            allocator.deallocate(p, n);
        }
    }
    allocator.deallocate(nullptr, 5); // frees nothing
}

TYPED_TEST(AlignedAllocatorTest, ServesAStandardVector)
{
    std::vector<TypeParam, CAlignedAllocator<TypeParam>> v;
    for (int i = 0; i < 300; ++i)
    {
        TypeParam e;
        std::memset(e.bytes, i & 0xFF, sizeof e.bytes);
        v.push_back(e);
        // Checked after each push, which covers every block the vector moves to as it grows.
        ASSERT_TRUE(IsAligned(v.data()));
    }
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(v[i].bytes[sizeof(TypeParam) - 1], i & 0xFF);
}

TEST(AlignedAllocator, ZeroElementsStillStoresTheRawAddressAtTheBlock)
{
    CAlignedAllocator<float> allocator;
    float* p = allocator.allocate(0);
    EXPECT_TRUE(IsAligned(p));
    void* raw = nullptr;
    std::memcpy(&raw, p, sizeof raw);
    EXPECT_LE(raw, static_cast<void*>(p));
    EXPECT_LT(reinterpret_cast<std::uintptr_t>(p) - reinterpret_cast<std::uintptr_t>(raw), 64u);
    allocator.deallocate(p, 0);
}

TEST(AlignedAllocator, ACountTooLargeThrowsInsteadOfWrapping)
{
    CAlignedAllocator<Element<16>> allocator;
    // With 64-bit sizes this is 2^60 - 1 elements, or 2^64 - 16 bytes; the 5 spare elements add
    // 80, and the sum would wrap to 64.
    EXPECT_THROW(allocator.allocate(static_cast<std::size_t>(-1) / 16), std::bad_array_new_length);
    // No wrap here: 2^63 - 48 bytes plus 80 is 2^63 + 32, just past PTRDIFF_MAX, and must be
    // refused too.
    EXPECT_THROW(allocator.allocate(static_cast<std::size_t>(PTRDIFF_MAX) / 16 - 2), std::bad_array_new_length);
}
