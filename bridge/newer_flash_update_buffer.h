#pragma once
// The working buffer of the combined configuration and firmware updates:
// every byte it hands to programming comes from the image, the
// configuration, or a successful read of the device at the same address.
// Bytes the merge leaves open are read from the device, so programming
// writes back what the flash already holds there.
#include <cstdint>
#include <span>
#include <vector>

#include "base/padded_buffer.h"

namespace bridge {

// A chunked flash read at a 24-bit address: 1 when every byte was read.
using FlashReader = int (*)(const char* path, std::uint32_t address, std::uint8_t* out,
                            std::uint32_t length);

class FlashMergeBuffer {
  public:
    explicit FlashMergeBuffer(std::uint32_t size);

    bool valid() const { return bytes_.valid(); }
    std::uint32_t size() const { return static_cast<std::uint32_t>(bytes_.size()); }
    std::uint8_t* data() { return bytes_.data(); }
    std::span<const std::uint8_t> at(std::uint32_t offset, std::uint32_t length) const;

    // Copies bytes to offset, cut at the buffer's end.
    void put(std::uint32_t offset, std::span<const std::uint8_t> bytes);
    // Reads the device's bytes at offset into the same place; 1 when the read succeeded.
    [[nodiscard]] int readDevice(FlashReader reader, const char* path, std::uint32_t offset,
                                 std::uint32_t length);
    // Reads every byte still open from the device; 1 when each read succeeded.
    [[nodiscard]] int fillOpenFromDevice(FlashReader reader, const char* path);

  private:
    void mark(std::uint32_t offset, std::uint32_t length);

    base::PaddedBuffer bytes_;
    std::vector<bool> filled_;
};

// The working length of an update: the firmware's, 65536 when none is loaded.
std::uint32_t UpdateLength(std::span<const std::uint8_t> firmware);
// 1 when the switches ask for something the inputs allow: a switch set, a
// firmware for withFirmware, a firmware within the 24-bit flash address.
int UpdateRequestValid(int withConfig, int withFirmware, std::span<const std::uint8_t> firmware);

// The area [offset, offset + length) of bytes, cut to what bytes hold.
std::span<const std::uint8_t> AreaOf(std::span<const std::uint8_t> bytes, std::size_t offset,
                                     std::size_t length);

}  // namespace bridge
