/*
 * Backs an aligned window with a zeroed calloc block that has alignment spare bytes, so the
 * rounded-up window still fits; the block's own address is kept for free.
 */
#include "base/padded_buffer.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace base {

void* AllocPaddedBuffer(std::size_t size, std::size_t pad) {
    // Otherwise the sum could wrap and calloc would return a block smaller than asked.
    if (size > SIZE_MAX - pad) {
        return nullptr;
    }
    void* block = std::calloc(size + pad, 1);
    return block;
}

void* AlignPointer(void* address, std::size_t alignment) {
    const auto value = reinterpret_cast<std::uintptr_t>(address);
    // With alignment 0x2000, 0x12345 becomes 0x14344 and is cut to 0x14000.
    const auto aligned = (value + alignment - 1) & ~(static_cast<std::uintptr_t>(alignment) - 1);
    return reinterpret_cast<void*>(aligned);
}

void FreePaddedBuffer(void* block) {
    std::free(block);
}

PaddedBuffer::PaddedBuffer(std::size_t size, std::size_t alignment)
    : block_(AllocPaddedBuffer(size, alignment)), size_(size) {
    if (block_ != nullptr) {
        window_ = static_cast<std::uint8_t*>(AlignPointer(block_, alignment));
    }
}

PaddedBuffer::~PaddedBuffer() {
    FreePaddedBuffer(block_);
}

}  // namespace base
