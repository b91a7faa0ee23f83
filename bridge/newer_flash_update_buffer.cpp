/*
 * Assembles a flash image in memory and tracks, byte by byte, which positions have a source.
 * Callers check the request, size the buffer, put or read their areas into it, and then have the
 * remaining gaps read from the device before taking the data for programming. A later write to the
 * same place replaces the earlier one.
 */
#include "bridge/newer_flash_update_buffer.h"

#include <algorithm>

#include "bridge/newer_flash_update.h"

namespace bridge {
namespace {

// 16777216 bytes; a firmware of exactly this size still ends at address 0xFFFFFF.
constexpr std::size_t kAddressSpace = std::size_t{1} << 24;

}  // namespace

FlashMergeBuffer::FlashMergeBuffer(std::uint32_t size) : bytes_(size), filled_(size, false) {}

std::span<const std::uint8_t> FlashMergeBuffer::at(std::uint32_t offset,
                                                   std::uint32_t length) const {
    return AreaOf(std::span<const std::uint8_t>(bytes_.data(), bytes_.size()), offset, length);
}

void FlashMergeBuffer::put(std::uint32_t offset, std::span<const std::uint8_t> bytes) {
    // Returning here also keeps size() - offset from wrapping below.
    if (offset >= size()) {
        return;
    }
    const auto length =
        static_cast<std::uint32_t>(std::min<std::size_t>(bytes.size(), size() - offset));
    std::copy_n(bytes.begin(), length, bytes_.data() + offset);
    mark(offset, length);
}

int FlashMergeBuffer::readDevice(FlashReader reader, const char* path, std::uint32_t offset,
                                 std::uint32_t length) {
    // Unlike put, a range past the end is refused, not cut. Comparing length with the remaining
    // space avoids an overflow in offset + length.
    if (offset > size() || length > size() - offset ||
        reader(path, offset, bytes_.data() + offset, length) != 1) {
        return 0;
    }
    // Marked only after success, so a failed read never counts as a source.
    mark(offset, length);
    return 1;
}

int FlashMergeBuffer::fillOpenFromDevice(FlashReader reader, const char* path) {
    std::uint32_t offset = 0;
    while (offset < size()) {
        if (filled_[offset]) {
            ++offset;
            continue;
        }
        // Each gap becomes one read: with only 128-135 open, the reader is called once for 8 bytes
        // at 128.
        std::uint32_t end = offset;
        while (end < size() && !filled_[end]) {
            ++end;
        }
        if (readDevice(reader, path, offset, end - offset) != 1) {
            return 0;
        }
        offset = end;
    }
    return 1;
}

// Does no range check; put and readDevice have already limited the range.
void FlashMergeBuffer::mark(std::uint32_t offset, std::uint32_t length) {
    std::fill_n(filled_.begin() + offset, length, true);
}

std::uint32_t UpdateLength(std::span<const std::uint8_t> firmware) {
    return firmware.empty() ? kNoFirmwareLength : static_cast<std::uint32_t>(firmware.size());
}

int UpdateRequestValid(int withConfig, int withFirmware, std::span<const std::uint8_t> firmware) {
    if (withConfig == 0 && withFirmware == 0) {
        return 0;
    }
    if (withFirmware != 0 && firmware.empty()) {
        return 0;
    }
    // The size is checked even without withFirmware, because it still sets the working length.
    return firmware.size() <= kAddressSpace ? 1 : 0;
}

std::span<const std::uint8_t> AreaOf(std::span<const std::uint8_t> bytes, std::size_t offset,
                                     std::size_t length) {
    if (offset >= bytes.size()) {
        return {};
    }
    return bytes.subspan(offset, std::min(length, bytes.size() - offset));
}

}  // namespace bridge
