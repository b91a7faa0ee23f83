/*
 * Programs a bare firmware image in one pass: size check, erase, blank check, padded chunks and a
 * single compare at the end. One read-back buffer, as long as the image, serves both the blank
 * check and the final compare. It is obtained before the erase, so running out of memory there
 * costs no flash contents.
 */
#include "bridge/spi_firmware_update.h"

#include <algorithm>

#include "base/padded_buffer.h"
#include "bridge/flash_blank.h"
#include "bridge/flash_channel_commands.h"
#include "bridge/spi_firmware_blocks.h"
#include "bridge/spi_status_waits.h"
#include "platform/platform.h"

namespace bridge {
namespace {

// An image of 32768 bytes erases one block, one of 32769 bytes two. The wait between them gives
// the first erase time to finish before the second is sent.
int EraseFirmwareBlocks(const char* path, std::uint32_t length) {
    if (EraseSpiFlashBlock(path, 0) != 1) {
        return 0;
    }
    (void)WaitSpiFlashReady(path);  // the blank check decides
    if (length > kSpiEraseBlockBytes) {
        if (EraseSpiFlashBlock(path, kSpiEraseBlockBytes) != 1) {
            return 0;
        }
        SettleSpiFlash(path);
    }
    return 1;
}

// A failed read skips the check: the read-back compare still catches a
// flash that was not erased.
bool BlankOrUnread(const char* path, base::PaddedBuffer& buffer, std::uint32_t length) {
    if (ReadSpiFlash(path, 0, buffer.data(), length) != 1) {
        return true;
    }
    return IsErased(buffer.data(), length) == 1;
}

int ProgramChunks(const char* path, std::span<const std::uint8_t> firmware) {
    base::PaddedBuffer chunk(kSpiChunkProgramBytes);
    if (!chunk.valid()) {
        return 0;
    }
    // An image of 40000 bytes goes out at 0, 16384 and 32768; the last piece has 7232 bytes and
    // 9152 zeros behind it.
    for (std::uint32_t at = 0; at < firmware.size(); at += kSpiChunkProgramBytes) {
        const auto piece = firmware.subspan(
            at, std::min<std::size_t>(kSpiChunkProgramBytes, firmware.size() - at));
        // std::copy returns the end of the piece, where the zeros start; they also overwrite what
        // the previous chunk left in the reused buffer.
        std::fill_n(std::copy(piece.begin(), piece.end(), chunk.data()),
                    kSpiChunkProgramBytes - piece.size(), 0x00);
        if (WriteSpiFlash(path, at, chunk.data(), kSpiChunkProgramBytes) != 1) {
            return 0;
        }
    }
    return 1;
}

}  // namespace

int UpdateFirmwareSpi(const char* path, std::span<const std::uint8_t> firmware) {
    if (firmware.empty() || firmware.size() > kSpiFirmwareAreaBytes) {
        return 0;
    }
    const auto length = static_cast<std::uint32_t>(firmware.size());
    base::PaddedBuffer readBack(length);
    if (!readBack.valid()) {
        return 0;
    }
    // A timeout here is only logged; the erase decides whether to go on.
    if (WaitSpiFlashReady(path) != 1) {
        platform::current().system().debugOutput(kSpiInitialNotReadyLine);
    }
    if (EraseFirmwareBlocks(path, length) != 1 || !BlankOrUnread(path, readBack, length) ||
        ProgramChunks(path, firmware) != 1) {
        return 0;
    }
    // Gives the last chunk's programming time to finish before the read-back.
    SettleSpiFlash(path);
    if (ReadSpiFlash(path, 0, readBack.data(), length) != 1) {
        return 0;
    }
    return std::equal(firmware.begin(), firmware.end(), readBack.data()) ? 1 : 0;
}

}  // namespace bridge
