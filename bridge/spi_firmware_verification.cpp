// The firmware checks of the SPI-flash families: the first 32 KB, and the
// whole file past its per-device header.
#include <span>

#include "bridge/df_flash.h"
#include "bridge/firmware_read_back.h"
#include "bridge/firmware_verification.h"
#include "bridge/flash_channel_commands.h"
#include "bridge/spi_config_firmware_update.h"
#include "bridge/spi_status_waits.h"
#include "platform/platform.h"

namespace bridge {
namespace {

constexpr std::uint32_t k32KBytes = 0x8000;
constexpr std::uint32_t k32KReadBytes = 0x4000;  // one ReadSpiFlash
// Status re-reads of the wait before the 32 KB read; the read goes on
// whatever the wait saw.
constexpr int k32KReadyRereads = 502;

// The configuration image (0-127) and the fields behind it that the station
// writes per device (the revision at 136-139).
constexpr std::uint32_t kStationHeaderBytes = 144;
constexpr ByteRange kStationHeader[] = {{0, kStationHeaderBytes}};

constexpr FileRule k32KRule = {
    .minimum = k32KBytes, .readLimit = k32KBytes, .bufferFloor = k32KBytes};
// A file of no more than its header would compare nothing.
constexpr FileRule kSkipHeaderRule = {.minimum = kStationHeaderBytes + 1, .bufferFloor = k32KBytes};

void WaitBeforeRead32K(const char* path) {
    auto& clock = platform::current().clock();
    std::uint8_t status = 0;
    (void)ReadSpiFlashStatus(path, &status);
    for (int reread = 0; (status & kSpiStatusBusy) != 0 && reread < k32KReadyRereads; ++reread) {
        clock.sleepMs(kSpiStatusPollMs);
        (void)ReadSpiFlashStatus(path, &status);
    }
}

int ReadSpi32K(const char* path, std::uint8_t* out) {
    for (std::uint32_t at = 0; at < k32KBytes; at += k32KReadBytes) {
        if (ReadSpiFlash(path, at, out + at, k32KReadBytes) != 1) {
            return 0;
        }
    }
    return 1;
}

}  // namespace

int VerifyFirmware32K(const char* path, const char* fileName) {
    FirmwareReadBack readBack(fileName, k32KRule);
    if (!readBack.valid()) {
        return 0;
    }
    WaitBeforeRead32K(path);
    if (ReadSpi32K(path, readBack.device()) != 1) {
        return 0;
    }
    return readBack.EqualOutside(k32KBytes, {});
}

int VerifyFirmwareSkipHeader(const char* path, const char* fileName, int useDfFlash) {
    FirmwareReadBack readBack(fileName, kSkipHeaderRule);
    if (!readBack.valid()) {
        return 0;
    }
    const std::uint32_t n = readBack.fileBytes();
    // Chip type 9 writes a file without its own configuration area behind
    // the flash's area, and the file's bytes unchanged.
    const bool behindArea =
        useDfFlash == 0 && ImageHasConfigArea(std::span(readBack.file(), n)) != 1;
    (void)WaitSpiFlashReady(path);  // the read tells whether the flash answers
    const int read =
        useDfFlash != 0
            ? ReadFlashDf(path, 0, readBack.device(), n)
            : ReadSpiFlashChunked(path, behindArea ? kSpiConfigAreaBytes : 0, readBack.device(), n);
    if (read != 1) {
        return 0;
    }
    return readBack.EqualOutside(n, behindArea ? SkippedRanges{} : SkippedRanges{kStationHeader});
}

}  // namespace bridge
