// The padded buffer: windows on their alignment boundary, zero-filled and
// usable over their whole size (AddressSanitizer watches the edges), sizes
// whose padding would overflow refused, and the pointer rounding itself.
#include "base/padded_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace {

// Gives the address as a number, so that alignment can be tested with a remainder.
std::uintptr_t Address(const void* pointer) {
    return reinterpret_cast<std::uintptr_t>(pointer);
}

TEST(PaddedBuffer, WindowIsAlignedZeroFilledAndWritableToItsEnd) {
    struct Case {
        std::size_t size;
        std::size_t alignment;
    };
    // The last two rows are the extremes: an odd size with the smallest alignment, and an empty
    // window, which must still be valid and aligned.
    const Case cases[] = {{1, 8192}, {512, 8192}, {65536, 8192}, {8191, 4096}, {3, 2}, {0, 512}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        base::PaddedBuffer buffer(c.size, c.alignment);
        ASSERT_TRUE(buffer.valid());
        EXPECT_EQ(buffer.size(), c.size);
        EXPECT_EQ(Address(buffer.data()) % c.alignment, 0u);
        EXPECT_TRUE(std::all_of(buffer.data(), buffer.data() + c.size,
                                [](std::uint8_t b) { return b == 0; }));
        // Has to follow the check for zeros, which it would spoil.
        std::fill(buffer.data(), buffer.data() + c.size, std::uint8_t{0xA5});
    }
}

TEST(PaddedBuffer, DefaultsToTheTransferAlignment) {
    const base::PaddedBuffer buffer(4096);
    ASSERT_TRUE(buffer.valid());
    EXPECT_EQ(Address(buffer.data()) % base::kTransferAlignment, 0u);
}

TEST(PaddedBuffer, SizesWhosePaddingOverflowsAreRefused) {
    // Adding padding for an 8192 boundary to SIZE_MAX - 100 wraps round to a small number, so an
    // unchecked sum would allocate a tiny block for a huge window.
    EXPECT_EQ(base::AllocPaddedBuffer(SIZE_MAX - 100, 8192), nullptr);
    const base::PaddedBuffer buffer(SIZE_MAX - 100, 8192);
    EXPECT_FALSE(buffer.valid());
    EXPECT_EQ(buffer.data(), nullptr);
    // Releasing null must simply return, as free does.
    base::FreePaddedBuffer(nullptr);
}

TEST(PaddedBuffer, AlignPointerRoundsUpToTheNextBoundary) {
    struct Case {
        std::uintptr_t address;
        std::size_t alignment;
        std::uintptr_t aligned;
    };
    // With alignment 8192 (0x2000), 0x10001 goes up to 0x12000, while an address already on a
    // boundary stays. Alignment 1 changes nothing.
    const Case cases[] = {
        {0x10000, 8192, 0x10000}, {0x10001, 8192, 0x12000}, {0x11FFF, 8192, 0x12000},
        {0x12000, 8192, 0x12000}, {0x1001, 1, 0x1001},      {0x1001, 2, 0x1002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // These addresses are made up, so the result is compared as a number and never read
        // through.
        EXPECT_EQ(Address(base::AlignPointer(reinterpret_cast<void*>(c.address), c.alignment)),
                  c.aligned);
    }
}

}  // namespace
