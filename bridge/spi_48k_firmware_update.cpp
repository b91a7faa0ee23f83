/*
 * Builds the whole 48 KB image in memory before the flash is touched, because a part that is to be
 * kept has to be read while the device still holds it. Only when both parts are in the buffer are
 * two blocks erased and three 16 KB chunks programmed in address order. A failure after the erase
 * returns 0 with the flash blank or partly written.
 */
#include "bridge/spi_48k_firmware_update.h"

#include <algorithm>

#include "base/padded_buffer.h"
#include "bridge/spi_firmware_blocks.h"

namespace bridge {
namespace {

int FillFirmware(const char* path, int firmwareUpdate, std::span<const std::uint8_t> firmware,
                 std::uint8_t* out) {
    if (firmwareUpdate) {
        std::copy(firmware.begin(), firmware.end(), out);
        return 1;
    }
    for (std::uint32_t at = 0; at < kSpi48KConfigOffset; at += kSpiChunkProgramBytes) {
        if (ReadSpiFlashWhenReady(path, at, out + at, kSpiChunkProgramBytes) != 1) {
            return 0;
        }
    }
    return 1;
}

int FillConfig(const char* path, int configUpdate, const EepromImage& image, std::uint8_t* out) {
    if (configUpdate) {
        std::copy(image.begin(), image.end(), out + kSpi48KConfigOffset);
        return 1;
    }
    return ReadSpiFlashWhenReady(path, kSpi48KConfigOffset, out + kSpi48KConfigOffset,
                                 kSpi48KKeptConfigBytes);
}

}  // namespace

int UpdateFirmwareSpi48K(const char* path, int configUpdate, int firmwareUpdate,
                         const EepromImage& image, int sstMode,
                         std::span<const std::uint8_t> firmware) {
    // The upper limit keeps the copy in FillFirmware from running into the configuration at
    // 0x8000.
    if (firmwareUpdate && (firmware.empty() || firmware.size() > kSpi48KConfigOffset)) {
        return 0;
    }
    base::PaddedBuffer bytes(kSpi48KImageBytes);
    // The operands run left to right, so both fills finish before the erase. UnitsOf(0xC000,
    // 0x8000) is 2.
    if (!bytes.valid() || FillFirmware(path, firmwareUpdate, firmware, bytes.data()) != 1 ||
        FillConfig(path, configUpdate, image, bytes.data()) != 1 ||
        EraseAndCheckSpiBlocks(path, UnitsOf(kSpi48KImageBytes, kSpiEraseBlockBytes)) != 1) {
        return 0;
    }
    for (std::uint32_t at = 0; at < kSpi48KImageBytes; at += kSpiChunkProgramBytes) {
        if (ProgramAndCheckSpiChunk(path, at, bytes.data() + at, sstMode != 0) != 1) {
            return 0;
        }
    }
    return 1;
}

}  // namespace bridge
