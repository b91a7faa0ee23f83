// Chip types 11-13: the configuration at 0-127 with the firmware from 0.
#include "bridge/newer_flash_update.h"

#include <algorithm>
#include <array>

#include "bridge/df_flash.h"
#include "bridge/flash_channel_commands.h"
#include "bridge/newer_flash_update_buffer.h"
#include "bridge/register_tests.h"
#include "bridge/spi_status_waits.h"

namespace bridge {
namespace {

namespace layout = flash_layout_0000;

// Compared with bytes 126 and 127, the last two of the 128-byte configuration.
constexpr std::array<std::uint8_t, 2> kValidMarker = {'Q', 'Z'};

// How one road reaches the flash: the read of the device's whole content, the
// read of its first 4096 bytes, and the programming.
struct FlashRoad {
    FlashReader readWhole;
    FlashReader readHead;
    int (*program)(const char* path, const std::uint8_t* image, std::uint32_t length);
};

// Gives ReadSpiFlash the FlashReader shape, so that kFf04Road can use it for the head while whole
// reads go through the chunked reader.
int ReadSpiFlashOnce(const char* path, std::uint32_t address, std::uint8_t* out,
                     std::uint32_t length) {
    return ReadSpiFlash(path, address, out, length);
}

// Asks the device for its firmware level at programming time and passes the answer on, which
// leaves the three-argument shape that FlashRoad needs.
int ProgramDfVerified(const char* path, const std::uint8_t* image, std::uint32_t length) {
    return ProgramFlashVerified(path, image, length, IsFirmwareLevel180(path));
}

constexpr FlashRoad kDfRoad = {ReadFlashDf, ReadFlashDf, ProgramDfVerified};
constexpr FlashRoad kFf04Road = {ReadSpiFlashChunked, ReadSpiFlashOnce, ProgramFlashFf04};

// The image, revision and firmware are views of the caller's data, which must stay alive until
// Update returns.
struct Request {
    int withConfig;
    int withFirmware;
    std::span<const std::uint8_t, records::kEepromImageBytes> configImage;
    std::string_view revision;
    std::span<const std::uint8_t> firmware;
};

// The buffer holds the firmware, every area written and the device read.
std::uint32_t BufferLength(const Request& request) {
    // A 100-byte firmware gives 140 bytes with the configuration, so the revision at 136-139 fits,
    // and 4096 without it, because readDevice refuses a read larger than the buffer.
    std::uint32_t length = UpdateLength(request.firmware);
    if (request.withConfig != 0) {
        length = std::max(length, layout::kRevision + layout::kRevisionBytes);
    } else {
        length = std::max(length, layout::kDeviceReadBytes);
    }
    return length;
}

// The first four characters, 0x00 where the text is shorter.
std::array<std::uint8_t, layout::kRevisionBytes> RevisionBytes(std::string_view revision) {
    // The zeroed array supplies the padding: "1.2" becomes 31 2E 32 00.
    std::array<std::uint8_t, layout::kRevisionBytes> bytes{};
    for (std::size_t i = 0; i < bytes.size() && i < revision.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(revision[i]);
    }
    return bytes;
}

// The head must reach past the marker at 126-127; the caller passes 4096 bytes.
bool DeviceConfigValid(std::span<const std::uint8_t> head) {
    return IsBlankBuffer(head.data(), static_cast<std::uint32_t>(head.size())) == 0 &&
           std::equal(kValidMarker.begin(), kValidMarker.end(), head.begin() + layout::kMarker);
}

// The device's first 4096 bytes go in first and the firmware is laid over them. With a valid
// configuration the firmware starts at 128, so 0-127 stay the device's; otherwise it starts at 0.
// Device bytes beyond the end of a short firmware remain in place.
int MergeFirmwareOnly(const FlashRoad& road, const char* path, const Request& request,
                      FlashMergeBuffer& buffer) {
    if (buffer.readDevice(road.readHead, path, 0, layout::kDeviceReadBytes) != 1) {
        return 0;
    }
    if (!DeviceConfigValid(buffer.at(0, layout::kDeviceReadBytes))) {
        buffer.put(0, request.firmware);
        return 1;
    }
    const std::size_t configEnd = records::kEepromImageBytes;
    // A firmware of 128 bytes or less yields an empty area here, and put then changes nothing.
    buffer.put(configEnd, AreaOf(request.firmware, configEnd, request.firmware.size()));
    return 1;
}

int Merge(const FlashRoad& road, const char* path, const Request& request,
          FlashMergeBuffer& buffer) {
    if (request.withFirmware == 0) {
        // Even when the firmware itself is not wanted, its length sets how much is read. With 100
        // bytes loaded, 0-99 are read here, the configuration and revision cover 0-127 and
        // 136-139, and 128-135 are left for fillOpenFromDevice.
        if (buffer.readDevice(road.readWhole, path, 0, UpdateLength(request.firmware)) != 1) {
            return 0;
        }
    } else if (request.withConfig == 0) {
        return MergeFirmwareOnly(road, path, request, buffer);
    } else {
        buffer.put(0, request.firmware);
    }
    // The configuration and revision go in after the firmware or device bytes, because the last
    // put wins. Bytes 128-135 between them keep what was there.
    buffer.put(layout::kConfig, request.configImage);
    buffer.put(layout::kRevision, RevisionBytes(request.revision));
    return 1;
}

int Update(const FlashRoad& road, const char* path, const Request& request) {
    if (UpdateRequestValid(request.withConfig, request.withFirmware, request.firmware) != 1) {
        return 0;
    }
    FlashMergeBuffer buffer(BufferLength(request));
    // The order matters: the buffer must exist before the merge writes to it, and the merge must
    // finish before the gaps are known. Programming comes last, so a failure up to here leaves the
    // flash unwritten.
    if (!buffer.valid() || Merge(road, path, request, buffer) != 1 ||
        buffer.fillOpenFromDevice(road.readWhole, path) != 1) {
        return 0;
    }
    return road.program(path, buffer.data(), buffer.size());
}

}  // namespace

int UpdateConfigAndFirmware(const char* path, int withConfig, int withFirmware,
                            std::span<const std::uint8_t, records::kEepromImageBytes> configImage,
                            std::string_view revision, std::span<const std::uint8_t> firmware) {
    return Update(kDfRoad, path, {withConfig, withFirmware, configImage, revision, firmware});
}

int UpdateConfigAndFirmwareFf04(
    const char* path, int withConfig, int withFirmware,
    std::span<const std::uint8_t, records::kEepromImageBytes> configImage,
    std::string_view revision, std::span<const std::uint8_t> firmware) {
    return Update(kFf04Road, path, {withConfig, withFirmware, configImage, revision, firmware});
}

}  // namespace bridge
