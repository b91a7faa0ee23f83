#pragma once
// A NOR flash chip as the bridge's SPI flash: erasing sets bytes to 0xFF by
// sector, block (each as large as the part's geometry says) or the whole
// chip; programming can only clear bits (new = old AND data); an erase keeps
// the chip busy for a while of clock time. Addresses wrap at the chip size,
// as the chips' address decoders do. Not thread-safe: the owning bridge locks.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/sim/flash_defects.h"

namespace sim {

// What one sector and one block erase clear: 4 KB or 32 KB sectors, 32 KB
// or 64 KB blocks, by part.
struct FlashGeometry {
    std::uint32_t sectorBytes = 4096;
    std::uint32_t blockBytes = 65536;
};

class NorFlash {
  public:
    static constexpr std::uint32_t kSectorBytes = 4096;  // the smallest sector of any part
    static constexpr std::uint8_t kStatusBusy = 0x01;
    static constexpr std::uint8_t kStatusWriteEnable = 0x02;
    static constexpr std::uint8_t kStatusProtectBits = 0x1C;  // BP0-BP2

    // size must be a power of two of at least one sector; so must the
    // geometry's units.
    NorFlash(std::uint32_t size, std::array<std::uint8_t, 3> jedecId, FlashGeometry geometry = {});

    std::uint32_t size() const { return static_cast<std::uint32_t>(bytes_.size()); }
    const std::array<std::uint8_t, 3>& jedecId() const { return jedecId_; }
    const FlashGeometry& geometry() const { return geometry_; }
    void setDefects(const FlashDefects& defects) { defects_ = defects; }
    std::span<const std::uint8_t> contents() const { return bytes_; }

    void read(std::uint32_t address, std::span<std::uint8_t> out) const;
    void program(std::uint32_t address, std::span<const std::uint8_t> data);
    // Each erase keeps the chip busy until nowMs + busyMs.
    void eraseSector(std::uint32_t address, std::uint64_t nowMs, std::uint32_t busyMs);
    void eraseBlock(std::uint32_t address, std::uint64_t nowMs, std::uint32_t busyMs);
    void eraseChip(std::uint64_t nowMs, std::uint32_t busyMs);
    // Erases exactly these bytes and programs them, as a firmware that saves
    // a download over what the flash held (stuck bits stay 1).
    void rewrite(std::uint32_t address, std::span<const std::uint8_t> data);
    // Loads an image from address 0 as it is, bits set and clear (a factory fill).
    void load(std::span<const std::uint8_t> image);

    bool busy(std::uint64_t nowMs) const { return defects_.staysBusy || nowMs < busyUntilMs_; }
    // A part that stays busy takes no program or erase.
    bool accepts() const { return !defects_.staysBusy; }
    std::uint64_t busyUntilMs() const { return busyUntilMs_; }
    // The status register with the busy bit as of nowMs.
    std::uint8_t status(std::uint64_t nowMs) const;
    void setStatus(std::uint8_t value) {
        status_ = static_cast<std::uint8_t>(value & ~kStatusBusy);
    }

  private:
    void fill(std::uint32_t start, std::uint32_t length);
    std::uint32_t wrap(std::uint32_t address) const { return address & (size() - 1); }

    std::vector<std::uint8_t> bytes_;
    std::array<std::uint8_t, 3> jedecId_;
    FlashGeometry geometry_;
    FlashDefects defects_;
    std::uint64_t busyUntilMs_ = 0;
    std::uint8_t status_ = 0;
};

}  // namespace sim
