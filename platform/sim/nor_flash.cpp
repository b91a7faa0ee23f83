/*
 * Models the flash array as a byte vector that erases to 0xFF and programs by AND, with a busy
 * deadline on the caller's clock. Writes and erases share one gate, so a part stuck busy keeps its
 * contents; loading an image bypasses it.
 */
#include "platform/sim/nor_flash.h"

#include <algorithm>

namespace sim {

// The size is raised to at least 4096, so wrap() never masks with a size of zero.
NorFlash::NorFlash(std::uint32_t size, std::array<std::uint8_t, 3> jedecId, FlashGeometry geometry)
    : bytes_(std::max(size, kSectorBytes), 0xFF), jedecId_(jedecId), geometry_(geometry) {}

void NorFlash::read(std::uint32_t address, std::span<std::uint8_t> out) const {
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = bytes_[wrap(address + static_cast<std::uint32_t>(i))];
    }
}

void NorFlash::program(std::uint32_t address, std::span<const std::uint8_t> data) {
    if (!accepts()) {
        return;
    }
    for (std::size_t i = 0; i < data.size(); ++i) {
        // Stuck bits are forced to 1 in the mask: data 0x0F with stuck bits 0x80 ANDs with 0x8F,
        // leaving bit 7 as it was.
        bytes_[wrap(address + static_cast<std::uint32_t>(i))] &=
            static_cast<std::uint8_t>(data[i] | defects_.stuckHighBits);
    }
}

void NorFlash::rewrite(std::uint32_t address, std::span<const std::uint8_t> data) {
    if (!accepts()) {
        return;
    }
    for (std::size_t i = 0; i < data.size(); ++i) {
        bytes_[wrap(address + static_cast<std::uint32_t>(i))] = 0xFF;
    }
    program(address, data);
}

void NorFlash::fill(std::uint32_t start, std::uint32_t length) {
    if (!accepts()) {
        return;
    }
    // Does not wrap around the end, so callers pass an aligned start.
    std::fill_n(bytes_.begin() + wrap(start), std::min<std::size_t>(length, size()), 0xFF);
}

void NorFlash::eraseSector(std::uint32_t address, std::uint64_t nowMs, std::uint32_t busyMs) {
    const std::uint32_t sector = std::min(geometry_.sectorBytes, size());
    // The mask rounds down to the unit's start: 0x12345 with 4 KB sectors erases from 0x12000.
    fill(address & ~(sector - 1), sector);
    // The later deadline wins, so a short erase cannot cut a longer one short.
    busyUntilMs_ = std::max(busyUntilMs_, nowMs + busyMs);
}

void NorFlash::eraseBlock(std::uint32_t address, std::uint64_t nowMs, std::uint32_t busyMs) {
    const std::uint32_t block = std::min(geometry_.blockBytes, size());
    fill(address & ~(block - 1), block);
    busyUntilMs_ = std::max(busyUntilMs_, nowMs + busyMs);
}

void NorFlash::eraseChip(std::uint64_t nowMs, std::uint32_t busyMs) {
    fill(0, size());
    busyUntilMs_ = std::max(busyUntilMs_, nowMs + busyMs);
}

void NorFlash::load(std::span<const std::uint8_t> image) {
    std::copy_n(image.begin(), std::min<std::size_t>(image.size(), bytes_.size()), bytes_.begin());
}

std::uint8_t NorFlash::status(std::uint64_t nowMs) const {
    return static_cast<std::uint8_t>(status_ | (busy(nowMs) ? kStatusBusy : 0));
}

}  // namespace sim
