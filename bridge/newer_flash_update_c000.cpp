// Chip types 19 and 20: the firmware from 0 sealed with a CRC-16 at 0xBFFE,
// the configuration block at 0xC000.
#include <algorithm>
#include <array>

#include "base/byte_order.h"
#include "bridge/df_flash.h"
#include "bridge/firmware_crc.h"
#include "bridge/newer_flash_update.h"
#include "bridge/newer_flash_update_buffer.h"

namespace bridge {
namespace {

namespace layout = flash_layout_c000;

constexpr std::array<std::uint8_t, 2> kValidMarker = {'Q', 'Z'};
// 0xC000 + 4096 = 0xD000, the first address after the area a firmware-only update reads.
constexpr std::uint32_t kDeviceAreaEnd = layout::kConfigBlock + layout::kDeviceReadBytes;

// What differs between the two chip types; the rest of the update is shared.
struct C000Chip {
    std::uint32_t minLength;
    bool takesExtArea;  // chip type 20: 0xC100-0xC2FF from the image even when keeping the block
};

constexpr C000Chip kChip19 = {layout::kMinLength19, false};
constexpr C000Chip kChip20 = {layout::kMinLength20, true};

struct Request {
    int withConfig;
    int withFirmware;
    const ConfigBlock256& configBlock;
    std::span<const std::uint8_t> firmware;
};

// A firmware-only update reads 4096 bytes at 0xC000: the buffer holds them and
// programs them back, so the block erase does not take the kept bytes with it.
std::uint32_t BufferLength(const C000Chip& chip, const Request& request) {
    // With the configuration, a 0x8000-byte firmware gives 0xC100 for chip type 19 and 0xC200 for
    // chip type 20; a firmware-only update raises both to 0xD000. The minimum also guarantees room
    // for the CRC at 0xBFFE.
    const std::uint32_t length = std::max(UpdateLength(request.firmware), chip.minLength);
    return request.withConfig == 0 ? std::max(length, kDeviceAreaEnd) : length;
}

bool DeviceBlockValid(std::span<const std::uint8_t> area) {
    // The area starts at 0xC000, so the marker sits at its index 0xFE.
    const std::size_t marker = layout::kMarker - layout::kConfigBlock;
    return IsBlankBuffer(area.data(), static_cast<std::uint32_t>(area.size())) == 0 &&
           std::equal(kValidMarker.begin(), kValidMarker.end(), area.begin() + marker);
}

// Reads the device's area at 0xC000 first, then decides how much of the firmware may cover it.
// Without a valid block the whole firmware goes in, over that area too. With one, the firmware
// stops at 0xBFFF, apart from the extension area of chip type 20, and whatever lies from 0xD000 on
// is left open and later read from the device.
int MergeFirmwareOnly(const C000Chip& chip, const char* path, const Request& request,
                      FlashMergeBuffer& buffer) {
    if (buffer.readDevice(ReadFlashDf, path, layout::kConfigBlock, layout::kDeviceReadBytes) != 1) {
        return 0;
    }
    if (!DeviceBlockValid(buffer.at(layout::kConfigBlock, layout::kDeviceReadBytes))) {
        buffer.put(0, request.firmware);
        return 1;
    }
    buffer.put(0, AreaOf(request.firmware, 0, layout::kFirmwareArea));
    if (chip.takesExtArea) {
        // A firmware that ends at or before 0xC100 gives an empty area, so the device's bytes
        // stay.
        buffer.put(layout::kExtArea,
                   AreaOf(request.firmware, layout::kExtArea, layout::kExtAreaBytes));
    }
    return 1;
}

int Merge(const C000Chip& chip, const char* path, const Request& request,
          FlashMergeBuffer& buffer) {
    if (request.withFirmware == 0) {
        // Reads the full buffer, so a configuration-only update leaves no gaps: 65536 bytes when
        // no firmware is loaded.
        if (buffer.readDevice(ReadFlashDf, path, 0, buffer.size()) != 1) {
            return 0;
        }
    } else if (request.withConfig == 0) {
        return MergeFirmwareOnly(chip, path, request, buffer);
    } else {
        buffer.put(0, request.firmware);
    }
    // Must follow the firmware or device bytes, since it replaces 0xC000-0xC0FF of them.
    buffer.put(layout::kConfigBlock, request.configBlock);
    return 1;
}

// The CRC runs over 0 to 0xBFFB, so 0xBFFC and 0xBFFD are neither covered nor changed. A CRC of
// 0x1234 is stored as 12 at 0xBFFE and 34 at 0xBFFF.
void Seal(FlashMergeBuffer& buffer) {
    const std::uint16_t crc = Crc16Words(buffer.data(), layout::kCrcCovered, 0);
    base::PutBe16(buffer.data() + layout::kCrc, crc);
}

int Update(const C000Chip& chip, const char* path, const Request& request) {
    if (UpdateRequestValid(request.withConfig, request.withFirmware, request.firmware) != 1) {
        return 0;
    }
    FlashMergeBuffer buffer(BufferLength(chip, request));
    if (!buffer.valid() || Merge(chip, path, request, buffer) != 1 ||
        buffer.fillOpenFromDevice(ReadFlashDf, path) != 1) {
        return 0;
    }
    // Sealing waits until the gaps are filled, because bytes read from the device may lie in the
    // covered range. It also runs for a configuration-only update, where the CRC is computed anew
    // over the device's own firmware bytes.
    Seal(buffer);
    return ProgramFlashVerified(path, buffer.data(), buffer.size(), 1);
}

}  // namespace

int UpdateConfigAndFirmwareC000(const char* path, int withConfig, int withFirmware,
                                const ConfigBlock256& configBlock,
                                std::span<const std::uint8_t> firmware) {
    return Update(kChip19, path, {withConfig, withFirmware, configBlock, firmware});
}

int UpdateConfigAndFirmwareC000Ext(const char* path, int withConfig, int withFirmware,
                                   const ConfigBlock256& configBlock,
                                   std::span<const std::uint8_t> firmware) {
    return Update(kChip20, path, {withConfig, withFirmware, configBlock, firmware});
}

}  // namespace bridge
