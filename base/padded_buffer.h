#pragma once
// Zero-filled heap blocks with room for a window on an alignment boundary.
// Transfer buffers start on 8192-byte boundaries so that backends doing direct
// I/O never need to copy.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace base {

inline constexpr std::size_t kTransferAlignment = 8192;

// size + pad zero bytes, or nullptr when memory is exhausted.
void* AllocPaddedBuffer(std::size_t size, std::size_t pad);
// The smallest multiple of alignment (a power of two) not below address.
void* AlignPointer(void* address, std::size_t alignment);
// Frees what AllocPaddedBuffer returned (never the aligned address); nullptr is fine.
void FreePaddedBuffer(void* block);

// Owns one padded block and exposes its aligned window of the asked size.
class PaddedBuffer {
  public:
    explicit PaddedBuffer(std::size_t size, std::size_t alignment = kTransferAlignment);
    ~PaddedBuffer();
    PaddedBuffer(const PaddedBuffer&) = delete;
    PaddedBuffer& operator=(const PaddedBuffer&) = delete;

    bool valid() const { return block_ != nullptr; }
    std::uint8_t* data() const { return window_; }
    std::size_t size() const { return size_; }

  private:
    void* block_ = nullptr;
    std::uint8_t* window_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace base
