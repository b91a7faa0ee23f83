/*
 * Assembles in memory what the flash will hold from address 0, then erases and programs it.
 * ConfigStream fixes the layout first: a file with its own area starts at 0, anything else lies
 * behind 4096 bytes read from the device. All device reads and size checks come before
 * WriteStream, whose erase destroys what they depend on.
 */
#include "bridge/spi_config_firmware_update.h"

#include <algorithm>

#include "base/padded_buffer.h"
#include "bridge/firmware_signature.h"
#include "bridge/spi_firmware_blocks.h"
#include "records/chip_type.h"

namespace bridge {
namespace {

// What goes into the flash from address 0, in whole 16 KB chunks.
struct ConfigStream {
    std::uint32_t sourceBytes = 0;  // the firmware's bytes, at least 16 KB
    std::uint32_t areaBytes = 0;    // 0 when the file carries its own area
    std::uint32_t length() const { return areaBytes + sourceBytes; }
    std::uint32_t chunks() const { return UnitsOf(length(), kSpiChunkProgramBytes); }
    std::uint32_t blocks() const { return UnitsOf(length(), kSpiEraseBlockBytes); }
};

// A 5000-byte file without an area counts as 16384 bytes, so the length is 4096 + 16384 = 20480:
// two chunks in one block. Kept firmware gives 0x1000 + 0x7000 = 0x8000, also two chunks in one
// block.
ConfigStream StreamOf(std::uint32_t sourceBytes, bool fileHasArea) {
    return {std::max(sourceBytes, kSpiChunkProgramBytes), fileHasArea ? 0 : kSpiConfigAreaBytes};
}

// The firmware part of the stream: the file, or the device's own firmware
// read back from behind its area.
int FillSource(const char* path, int firmwareUpdate, std::span<const std::uint8_t> firmware,
               const ConfigStream& stream, std::uint8_t* out) {
    if (firmwareUpdate) {
        std::copy(firmware.begin(), firmware.end(), out + stream.areaBytes);
        return 1;
    }
    return ReadSpiFlashWhenReady(path, kSpiConfigAreaBytes, out + stream.areaBytes,
                                 kSpiKeptFirmwareBytes);
}

// The device's area in front (unless the file has one), the configuration
// image over its first 128 bytes.
int FillArea(const char* path, const ConfigStream& stream, const EepromImage* image,
             std::uint8_t* out) {
    if (stream.areaBytes != 0 && ReadSpiFlashWhenReady(path, 0, out, stream.areaBytes) != 1) {
        return 0;
    }
    if (image != nullptr) {
        std::copy(image->begin(), image->end(), out);
    }
    return 1;
}

int WriteStream(const char* path, const ConfigStream& stream, const std::uint8_t* bytes) {
    if (EraseAndCheckSpiBlocks(path, stream.blocks()) != 1) {
        return 0;
    }
    for (std::uint32_t chunk = 0; chunk < stream.chunks(); ++chunk) {
        const std::uint32_t at = chunk * kSpiChunkProgramBytes;
        if (ProgramAndCheckSpiChunk(path, at, bytes + at, false) != 1) {
            return 0;
        }
    }
    return 1;
}

}  // namespace

// Both tests are needed: a block at 0 means the file begins with firmware, whatever lies at 4096.
int ImageHasConfigArea(std::span<const std::uint8_t> firmware) {
    const auto chipNumber = records::ChipNumberOf(records::kQzt628);
    return !HasSignatureBlock(firmware, 0, chipNumber) &&
                   HasSignatureBlock(firmware, kSpiConfigAreaBytes, chipNumber)
               ? 1
               : 0;
}

int UpdateFirmwareSpiWithConfig(const char* path, int configUpdate, int firmwareUpdate,
                                const EepromImage& image, std::span<const std::uint8_t> firmware) {
    if (firmwareUpdate && firmware.empty()) {
        return 0;
    }
    const bool fileHasArea = firmwareUpdate && ImageHasConfigArea(firmware) == 1;
    // Capped one byte above the limit before narrowing to 32 bits, so an oversized file still
    // fails the length check and cannot wrap to a small number.
    const auto fileBytes = static_cast<std::uint32_t>(
        std::min<std::size_t>(firmware.size(), kSpiFirmwareAreaBytes + 1));
    const ConfigStream stream =
        StreamOf(firmwareUpdate ? fileBytes : kSpiKeptFirmwareBytes, fileHasArea);
    // The area counts too: a file without one may have at most 61440 bytes, a file with one 65536.
    if (stream.length() > kSpiFirmwareAreaBytes) {
        return 0;
    }
    // Rounded up to whole chunks because WriteStream hands over a full 16 KB even for the last
    // one. FillSource must run before FillArea: with areaBytes 0 the file is copied to offset 0,
    // and the configuration image has to land on top of it.
    base::PaddedBuffer bytes(stream.chunks() * kSpiChunkProgramBytes);
    if (!bytes.valid() || FillSource(path, firmwareUpdate, firmware, stream, bytes.data()) != 1 ||
        FillArea(path, stream, configUpdate ? &image : nullptr, bytes.data()) != 1) {
        return 0;
    }
    return WriteStream(path, stream, bytes.data());
}

}  // namespace bridge
