#include "bridge/sst_programming.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/byte_order.h"
#include "bridge/flash_channel_commands.h"
#include "bridge/spi_status_waits.h"
#include "platform/platform.h"

namespace bridge {
namespace {

using base::ByteAt;

constexpr std::uint8_t kErasedByte = 0xFF;

void Pause() {
    platform::current().clock().sleepMs(kSstPauseMs);
}

// 20 04 01 AD A2 A1 A0 at a 16 KB boundary, 20 01 01 AD elsewhere; either
// way the first word follows as the data phase.
int OpenAai(const char* path, std::uint32_t address, const std::uint8_t* firstWord) {
    const SpiRawParameters withAddress = {
        4, 1, kSpiSstAaiProgram, ByteAt(address, 16), ByteAt(address, 8), ByteAt(address, 0)};
    const SpiRawParameters withoutAddress = {1, 1, kSpiSstAaiProgram};
    const bool addressed = address % kSstAddressedBlock == 0;
    if (SendSpiRawCommand(path, addressed ? withAddress : withoutAddress) == 0) {
        return 0;
    }
    return WriteSpiData(path, firstWord, 2);
}

// 20 03 00 AD d0 d1: one further word of the open sequence.
int ProgramAaiWord(const char* path, const std::uint8_t* word) {
    return SendSpiRawCommand(path, {3, 0, kSpiSstAaiProgram, word[0], word[1]});
}

// length is even and at least 2.
int ProgramUnit(const char* path, std::uint32_t address, const std::uint8_t* bytes,
                std::uint32_t length) {
    if (EnableSstWrite(path) == 0 || OpenAai(path, address, bytes) == 0) {
        return 0;
    }
    for (std::uint32_t offset = 2; offset < length; offset += 2) {
        if (ProgramAaiWord(path, bytes + offset) == 0) {
            return 0;
        }
    }
    return 1;
}

// A tail shorter than a unit, padded to whole words.
int ProgramTail(const char* path, std::uint32_t address, const std::uint8_t* data,
                std::uint32_t length) {
    std::vector<std::uint8_t> words(length + (length % 2), kErasedByte);
    std::copy_n(data, length, words.begin());
    return ProgramUnit(path, address, words.data(), static_cast<std::uint32_t>(words.size()));
}

}  // namespace

int EnableSstWrite(const char* path) {
    const std::array<std::uint8_t, 2> status = {0x00, 0x00};
    // Only the final write enable decides; the status clear is a try.
    (void)SendSpiRawCommand(path, {1, 0, kSpiEnableWriteStatus});
    if (SendSpiRawCommand(path, {1, 1, kSpiWriteStatus}) == 1) {
        (void)WriteSpiData(path, status.data(), status.size());
    }
    Pause();
    const int enabled = SendSpiRawCommand(path, {1, 0, kSpiWriteEnable});
    Pause();
    return enabled;
}

int SendSpiWriteDisable(const char* path) {
    const int disabled = SendSpiRawCommand(path, {1, 0, kSpiWriteDisable});
    Pause();
    return disabled;
}

int ProgramSstAai(const char* path, std::uint32_t address, const std::uint8_t* data,
                  std::uint32_t length, std::uint32_t unit) {
    if (length == 0 || unit < 2 || unit % 2 != 0) {
        return 0;
    }
    for (std::uint32_t offset = 0; offset < length; offset += unit) {
        const std::uint32_t size = std::min(unit, length - offset);
        const int done = size == unit ? ProgramUnit(path, address + offset, data + offset, unit)
                                      : ProgramTail(path, address + offset, data + offset, size);
        if (done == 0) {
            return 0;
        }
    }
    return 1;
}

int ProgramSstRange(const char* path, std::uint32_t address, const std::uint8_t* data,
                    std::uint32_t length) {
    if (length == 0) {
        return 0;
    }
    for (std::uint32_t offset = 0; offset < length; offset += kSstPieceBytes) {
        const std::uint32_t size = std::min(kSstPieceBytes, length - offset);
        const bool last = offset + size == length;
        (void)WaitSpiFlashReady(path);  // the programming itself tells whether the flash answered
        const bool programmed =
            ProgramSstAai(path, address + offset, data + offset, size, kSstUnitBytes) == 1;
        // The last piece always ends the AAI sequence, programmed or not.
        const bool disabled = !last || SendSpiWriteDisable(path) == 1;
        if (!programmed || !disabled) {
            return 0;
        }
        Pause();
    }
    return 1;
}

}  // namespace bridge
