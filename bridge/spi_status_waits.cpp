/*
 * Polls the SPI status register until a condition holds or the re-reads run out. The three public
 * waits share WaitSpiStatus and differ only in condition, mask and limit. ReadSpiFlashChunked
 * builds on the ready wait to read a long range in pieces.
 */
#include "bridge/spi_status_waits.h"

#include <algorithm>

#include "bridge/flash_channel_commands.h"
#include "platform/platform.h"

namespace bridge {
namespace {

enum class StatusCondition { BusyClear, MaskSet, ProtectClear };

bool Holds(StatusCondition condition, std::uint8_t status, std::uint8_t mask) {
    switch (condition) {
        case StatusCondition::BusyClear:
            return (status & kSpiStatusBusy) == 0;
        case StatusCondition::MaskSet:
            // One set bit of the mask is enough; with a mask of 0 this never holds and the wait
            // runs to its limit.
            return (status & mask) != 0;
        case StatusCondition::ProtectClear:
            return (status & kSpiStatusProtect) == 0;
    }
    return false;
}

// One read, then up to rereads more, 10 ms apart; a failed read is "not yet".
int WaitSpiStatus(const char* path, StatusCondition condition, std::uint8_t mask, int rereads) {
    auto& clock = platform::current().clock();
    for (int read = 0;; ++read) {
        std::uint8_t status = 0;
        if (ReadSpiFlashStatus(path, &status) == 1 && Holds(condition, status, mask)) {
            return 1;
        }
        // Tested before the sleep, so the last read is not followed by a pause: 3 rereads mean 4
        // reads and 3 sleeps.
        if (read == rereads) {
            return 0;
        }
        clock.sleepMs(kSpiStatusPollMs);
    }
}

}  // namespace

int WaitSpiFlashReady(const char* path) {
    return WaitSpiStatus(path, StatusCondition::BusyClear, 0, kSpiReadyRereads);
}

int WaitSpiStatusSet(const char* path, std::uint8_t mask) {
    return WaitSpiStatus(path, StatusCondition::MaskSet, mask, kSpiStatusSetRereads);
}

int WaitSpiUnprotected(const char* path) {
    return WaitSpiStatus(path, StatusCondition::ProtectClear, 0, kSpiUnprotectRereads);
}

int ReadSpiFlashChunked(const char* path, std::uint32_t address, std::uint8_t* buffer,
                        std::uint32_t length) {
    // A length of 0 counts as failure, and here, unlike in the loop, a flash that stays busy ends
    // the call.
    if (length == 0 || WaitSpiFlashReady(path) == 0) {
        return 0;
    }
    for (std::uint32_t offset = 0; offset < length; offset += kSpiChunkBytes) {
        (void)WaitSpiFlashReady(path);  // the read itself tells whether the flash answered
        // The last piece is cut to what remains, so nothing is written past buffer + length.
        const std::uint32_t piece = std::min(kSpiChunkBytes, length - offset);
        if (ReadSpiFlash(path, address + offset, buffer + offset, piece) == 0) {
            return 0;
        }
    }
    return 1;
}

}  // namespace bridge
