/*
 * Sends a firmware image to the bridge and keeps its 512-byte flash configuration area up to date.
 * UpdateFirmwareWb1KVerified leads the verified path: DownloadVerified must succeed before the
 * area is touched, or the area alone is handled when firmwareUpdate is not 1. The ROM flag picks
 * one of two download routes, each described by a constant plan that the shared download routines
 * carry out. Nothing is remembered between calls, so the caller passes the flag, the file and the
 * configuration block every time.
 */
#include "bridge/wb1k_firmware_download.h"

#include <algorithm>

#include "base/padded_buffer.h"
#include "bridge/device_buffer_commands.h"
#include "bridge/mfg_loaders.h"
#include "bridge/taskfile_commands.h"

namespace bridge {
namespace {

constexpr int kVerifyTries = 3;

// Fits the single loader to the plan's loadLoader signature. The path goes unused because the
// choice of loader does not depend on what the bridge reports.
std::size_t LoadQzr947(const char*, std::span<std::uint8_t> loader) {
    return LoadMfgImageQZR947(loader, 0, 0);
}

constexpr RomDownloadPlan kWb1KRomPlan = {
    .romCapacity = kWb1KRomStateCapacity,
    .loaderBytes = kQzr947LoaderBytes,
    .loadLoader = LoadQzr947,
    .loaderSettleMs = kWb1KLoaderSettleMs,
    .eraseSettleMs = kWb1KEraseSettleMs,
    .boundary = kBoundary1K,
    .minCapacity = 0,
    .pieceBytes = kWb1KPieceBytes,
};

// The limit of 0xC400 bytes comes to 49 whole pieces of 1024, and keeps the configuration area
// that follows the image in the file out of the download.
constexpr RunningDownloadPlan kWb1KRunningPlan = {
    .boundary = kBoundary1K,
    .pieceBytes = kWb1KPieceBytes,
    .limit = kWb1KImageBytes,
    .eraseAtLevel2 = false,
};

// size bytes of the firmware, zeros up to the image's end.
int DownloadSizeBytes(const char* path, std::uint32_t start, std::uint32_t size,
                      std::span<const std::uint8_t> firmware) {
    base::PaddedBuffer download(kWb1KImageBytes);
    if (!download.valid()) {
        return 0;
    }
    // Bounded by the source and by the buffer. With size 0x8000 and a file of 0xC600 bytes, 0x8000
    // bytes are copied, and the download still spans all 0xC400.
    std::copy_n(firmware.begin(),
                std::min({std::size_t{size}, firmware.size(), std::size_t{kWb1KImageBytes}}),
                download.data());
    return DownloadFromRomState(path, start, kWb1KRomPlan, {download.data(), kWb1KImageBytes});
}

// The area goes to flash (its sector erased first) and must read back the same.
int WriteAndCheckConfigArea(const char* path, const std::uint8_t* area) {
    // Allocated before the write, so running out of memory leaves the flash area as it was.
    base::PaddedBuffer readBack(kWb1KConfigAreaBytes);
    if (!readBack.valid() ||
        WriteFlashBlockDf(path, kWb1KConfigAreaAddress, area, kWb1KConfigAreaBytes, kEraseSector) !=
            1 ||
        ReadFlashBlockDf(path, kWb1KConfigAreaAddress, readBack.data(), kWb1KConfigAreaBytes) !=
            1) {
        return 0;
    }
    return std::equal(area, area + kWb1KConfigAreaBytes, readBack.data()) ? 1 : 0;
}

int WriteConfigAreaOfFile(const char* path, const ConfigBlock256& configBlock,
                          std::span<const std::uint8_t> firmware) {
    base::PaddedBuffer area(kWb1KConfigAreaBytes);
    if (!area.valid()) {
        return 0;
    }
    // The file must reach 0xC600, which the caller has checked before the download. The order of
    // the two copies matters: file bytes 0xC400 to 0xC5FF fill the area, then configBlock replaces
    // the first 256 of them.
    std::copy_n(firmware.begin() + kWb1KFileConfigAreaOffset, kWb1KConfigAreaBytes, area.data());
    std::copy(configBlock.begin(), configBlock.end(), area.data());
    return WriteAndCheckConfigArea(path, area.data());
}

int UpdateConfigAreaOnly(const char* path, int romFlag, const ConfigBlock256& configBlock) {
    if (romFlag != 0) {
        return 0;
    }
    // Read, change, write: the erase would lose the 256 bytes behind configBlock, so they are
    // fetched from flash first and written back with it.
    base::PaddedBuffer area(kWb1KConfigAreaBytes);
    if (!area.valid() ||
        ReadFlashBlockDf(path, kWb1KConfigAreaAddress, area.data(), kWb1KConfigAreaBytes) != 1) {
        return 0;
    }
    std::copy(configBlock.begin(), configBlock.end(), area.data());
    return WriteAndCheckConfigArea(path, area.data());
}

int DownloadVerified(const char* path, std::uint32_t start, std::uint32_t size, int romFlag,
                     std::span<const std::uint8_t> firmware) {
    const std::uint32_t readLength = std::min(size, kWb1KImageBytes);
    // The running route does not limit its download by size, so the whole image is compared there.
    // Size 0x8000 compares 0x8000 bytes with the ROM flag and 0xC400 without it.
    const std::size_t compared = romFlag != 0 ? readLength : kWb1KImageBytes;
    base::PaddedBuffer readBack(kWb1KImageBytes);
    if (size == 0 || firmware.size() < compared || !readBack.valid()) {
        return 0;
    }
    // Each try sends the firmware again, since a mismatch may come from the download as well as
    // from the read-back. A failed step skips the rest of its try.
    for (int attempt = 0; attempt < kVerifyTries; ++attempt) {
        if (DownloadFirmwareWb1K(path, start, size, romFlag, firmware) == 1 &&
            ReadBackFirmwareWb1K(path, start, readBack.data(), readLength) == 1 &&
            MatchesOutsideBankHeaders(firmware, {readBack.data(), kWb1KImageBytes}, compared)) {
            return 1;
        }
    }
    return 0;
}

}  // namespace

int DownloadFirmwareWb1K(const char* path, std::uint32_t start, std::uint32_t size, int romFlag,
                         std::span<const std::uint8_t> firmware) {
    if (firmware.empty() || size == 0) {
        return 0;
    }
    return romFlag != 0 ? DownloadSizeBytes(path, start, size, firmware)
                        : DownloadToRunningState(path, start, kWb1KRunningPlan, firmware);
}

int ReadBackFirmwareWb1K(const char* path, std::uint32_t start, std::uint8_t* destination,
                         std::uint32_t length) {
    return ReadBackBuffer(path, kDownloadBuffer, kBoundary1K, kWb1KPieceBytes, start, destination,
                          length);
}

int UpdateFirmwareWb1KVerified(const char* path, std::uint32_t start, std::uint32_t size,
                               int romFlag, const ConfigBlock256& configBlock, int configUpdate,
                               int firmwareUpdate, std::span<const std::uint8_t> firmware) {
    if (firmwareUpdate != 1) {
        return UpdateConfigAreaOnly(path, romFlag, configBlock);
    }
    // The file's own area is written with the firmware: a file without it is refused.
    if (configUpdate == 1 && firmware.size() < kWb1KFileConfigAreaEnd) {
        return 0;
    }
    // Three failed tries end here with the configuration area untouched. A later failure in
    // writing the area also returns 0, though the firmware has by then been sent and verified.
    if (DownloadVerified(path, start, size, romFlag, firmware) != 1) {
        return 0;
    }
    return configUpdate == 1 ? WriteConfigAreaOfFile(path, configBlock, firmware) : 1;
}

// VerifyFirmware50K reads the image through this buffer, while the tries in DownloadVerified read
// kDownloadBuffer.
int ReadBackBank1_1K(const char* path, std::uint32_t start, std::uint8_t* destination,
                     std::uint32_t length) {
    return ReadBackBuffer(path, kBank1Buffer, kBoundary1K, kWb1KPieceBytes, start, destination,
                          length);
}

}  // namespace bridge
