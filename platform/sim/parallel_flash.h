#pragma once
// The 64 KB parallel JEDEC flash of the QZ60413 family. It acts on a command
// only when the unlock cycles are those of its type (0 and 2: 5555/2AAA,
// 1: 0555/02AA); programming clears bits (AND), the chip erase sets all
// bytes to 0xFF, and both keep the chip busy for a while of clock time. Not
// thread-safe: the owning bridge locks.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/sim/flash_defects.h"

namespace sim {

class ParallelFlash {
  public:
    static constexpr std::uint32_t kBytes = 64 * 1024;
    static constexpr std::size_t kEraseSequenceBytes = 18;
    static constexpr std::size_t kProgramUnlockBytes = 9;
    static constexpr std::uint32_t kProgramUsPerByte = 20;

    explicit ParallelFlash(std::uint8_t type);

    std::uint8_t type() const { return type_; }
    std::span<const std::uint8_t> contents() const { return bytes_; }
    bool busy(std::uint64_t nowMs) const { return defects_.staysBusy || nowMs < busyUntilMs_; }
    void setDefects(const FlashDefects& defects) { defects_ = defects; }
    std::uint64_t busyUntilMs() const { return busyUntilMs_; }

    void read(std::uint32_t address, std::span<std::uint8_t> out) const;
    // Loads an image from address 0 as it is, bits set and clear (a factory fill).
    void load(std::span<const std::uint8_t> image);
    // unlock: CDB bytes 3-11 of the program command (three little-endian
    // addresses, three data bytes). False when they are not this chip's or
    // the chip stays busy. Data past 64 KB wraps to 0, as the address
    // counter does.
    bool program(std::span<const std::uint8_t> unlock, std::span<const std::uint8_t> data,
                 std::uint64_t nowMs);
    // sequence: six little-endian addresses, six data bytes, as loaded.
    bool eraseChip(std::span<const std::uint8_t> sequence, std::uint64_t nowMs,
                   std::uint32_t busyMs);

  private:
    std::array<std::uint8_t, kProgramUnlockBytes> programUnlock() const;
    std::array<std::uint8_t, kEraseSequenceBytes> eraseSequence() const;

    std::uint8_t type_;
    std::vector<std::uint8_t> bytes_;
    std::uint64_t busyUntilMs_ = 0;
    FlashDefects defects_;
};

}  // namespace sim
