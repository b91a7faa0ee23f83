/*
 * Models a flash chip that changes only when the caller presents the exact unlock bytes for its
 * type. A program or chip erase first builds the expected sequence and compares it with the one
 * given; on a mismatch, or when the part stays busy, it returns false with contents and deadline
 * unchanged. On success it alters the bytes at once and sets the time until which the chip counts
 * as busy.
 */
#include "platform/sim/parallel_flash.h"

#include <algorithm>

#include "base/byte_order.h"

namespace sim {
namespace {

using base::PutLe16;

// The two unlock addresses of a type: 5555/2AAA, or 0555/02AA for type 1.
std::array<std::uint16_t, 2> UnlockAddresses(std::uint8_t type) {
    return type == 1 ? std::array<std::uint16_t, 2>{0x0555, 0x02AA}
                     : std::array<std::uint16_t, 2>{0x5555, 0x2AAA};
}

bool Same(std::span<const std::uint8_t> given, std::span<const std::uint8_t> expected) {
    // The length test comes first because std::equal would read past the end of a shorter expected
    // sequence.
    return given.size() == expected.size() &&
           std::equal(given.begin(), given.end(), expected.begin());
}

}  // namespace

ParallelFlash::ParallelFlash(std::uint8_t type) : type_(type), bytes_(kBytes, 0xFF) {}

void ParallelFlash::read(std::uint32_t address, std::span<std::uint8_t> out) const {
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Reads past the end continue at address 0.
        out[i] = bytes_[(address + i) % kBytes];
    }
}

void ParallelFlash::load(std::span<const std::uint8_t> image) {
    std::copy_n(image.begin(), std::min<std::size_t>(image.size(), kBytes), bytes_.begin());
}

bool ParallelFlash::program(std::span<const std::uint8_t> unlock,
                            std::span<const std::uint8_t> data, std::uint64_t nowMs) {
    const auto expected = programUnlock();
    if (defects_.staysBusy || !Same(unlock, expected)) {
        return false;
    }
    for (std::size_t i = 0; i < data.size(); ++i) {
        // Programming starts at address 0 and can only clear bits, so unerased bytes end up as old
        // AND new. Data beyond kBytes wraps and ANDs into the start again.
        bytes_[i % kBytes] &= static_cast<std::uint8_t>(data[i] | defects_.stuckHighBits);
    }
    // Microseconds become whole milliseconds, rounded down, so a total under 1000 adds no busy
    // time.
    busyUntilMs_ = nowMs + data.size() * kProgramUsPerByte / 1000;
    return true;
}

bool ParallelFlash::eraseChip(std::span<const std::uint8_t> sequence, std::uint64_t nowMs,
                              std::uint32_t busyMs) {
    const auto expected = eraseSequence();
    if (defects_.staysBusy || !Same(sequence, expected)) {
        return false;
    }
    std::fill(bytes_.begin(), bytes_.end(), 0xFF);
    busyUntilMs_ = nowMs + busyMs;
    return true;
}

// 5555 AA, 2AAA 55, 5555 A0: the byte-program unlock.
std::array<std::uint8_t, ParallelFlash::kProgramUnlockBytes> ParallelFlash::programUnlock() const {
    const auto [first, second] = UnlockAddresses(type_);
    std::array<std::uint8_t, kProgramUnlockBytes> unlock{};
    // The three addresses come first, low byte leading, then the three data bytes. Type 1
    // therefore expects 55 05 AA 02 55 05 AA 55 A0.
    PutLe16(&unlock[0], first);
    PutLe16(&unlock[2], second);
    PutLe16(&unlock[4], first);
    unlock[6] = 0xAA;
    unlock[7] = 0x55;
    unlock[8] = 0xA0;
    return unlock;
}

// 5555 AA, 2AAA 55, 5555 80, 5555 AA, 2AAA 55, 5555 10: the chip erase.
std::array<std::uint8_t, ParallelFlash::kEraseSequenceBytes> ParallelFlash::eraseSequence() const {
    const auto [first, second] = UnlockAddresses(type_);
    const std::uint16_t addresses[6] = {first, second, first, first, second, first};
    const std::uint8_t data[6] = {0xAA, 0x55, 0x80, 0xAA, 0x55, 0x10};
    std::array<std::uint8_t, kEraseSequenceBytes> sequence{};
    for (std::size_t i = 0; i < 6; ++i) {
        // Six addresses fill bytes 0-11 and their data bytes 12-17, so address i pairs with byte
        // 12 + i.
        PutLe16(&sequence[2 * i], addresses[i]);
        sequence[12 + i] = data[i];
    }
    return sequence;
}

}  // namespace sim
