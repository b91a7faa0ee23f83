#include "bridge/spi_config_firmware_update.h"

#include <algorithm>

#include "bridge/firmware_signature.h"
#include "bridge/padded_buffer.h"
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

ConfigStream StreamOf(std::uint32_t sourceBytes, bool fileHasArea) {
    return {std::max(sourceBytes, kSpiChunkProgramBytes), fileHasArea ? 0 : kSpiConfigAreaBytes};
}

// The stream: the device's area (unless the file has one), the source
// behind it, the configuration image over its first 128 bytes.
int FillStream(const char* path, const ConfigStream& stream, std::span<const std::uint8_t> source,
               const EepromImage* image, std::uint8_t* out) {
    if (stream.areaBytes != 0 && ReadSpiFlashWhenReady(path, 0, out, stream.areaBytes) != 1) {
        return 0;
    }
    std::copy(source.begin(), source.end(), out + stream.areaBytes);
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
    const auto sourceBytes = firmwareUpdate ? static_cast<std::uint32_t>(std::min<std::size_t>(
                                                  firmware.size(), kSpiFirmwareAreaBytes + 1))
                                            : kSpiKeptFirmwareBytes;
    const ConfigStream stream = StreamOf(sourceBytes, fileHasArea);
    if (stream.length() > kSpiFirmwareAreaBytes) {
        return 0;
    }
    PaddedBuffer kept(firmwareUpdate ? 0 : kSpiKeptFirmwareBytes);
    PaddedBuffer bytes(stream.chunks() * kSpiChunkProgramBytes);
    if (!bytes.valid() || (!firmwareUpdate && !kept.valid())) {
        return 0;
    }
    if (!firmwareUpdate &&
        ReadSpiFlashWhenReady(path, kSpiConfigAreaBytes, kept.data(), kSpiKeptFirmwareBytes) != 1) {
        return 0;
    }
    const std::span<const std::uint8_t> source =
        firmwareUpdate ? firmware : std::span<const std::uint8_t>(kept.data(), kept.size());
    if (FillStream(path, stream, source, configUpdate ? &image : nullptr, bytes.data()) != 1) {
        return 0;
    }
    return WriteStream(path, stream, bytes.data());
}

}  // namespace bridge
