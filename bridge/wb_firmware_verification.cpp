// The firmware check of chip types 21 to 24: the two-bank 256 KB image read
// back with READ BUFFER, bank 1 alone or both banks, the fields each device
// is stamped with left out.
#include <span>

#include "base/padded_buffer.h"
#include "bridge/device_buffer_commands.h"
#include "bridge/firmware_image_blocks.h"
#include "bridge/firmware_read_back.h"
#include "bridge/firmware_verification.h"
#include "bridge/wb_firmware_download.h"

namespace bridge {
namespace {

constexpr std::uint32_t kBank = kBankBytes;
// From the bank marker through the identity area and what follows it: the
// header and the fields the download stamps per device.
constexpr std::uint32_t kStampedBegin = kBankMarkerOffset;
constexpr std::uint32_t kStampedEnd = 0xA00;
constexpr std::uint32_t kCrcWordBegin = kBankCrcOffset;

constexpr ByteRange kBank1Stamped[] = {{kStampedBegin, kStampedEnd}, {kCrcWordBegin, kBank}};
constexpr ByteRange kBothBanksStamped[] = {{kStampedBegin, kStampedEnd},
                                           {kCrcWordBegin, kBank},
                                           {kBank + kStampedBegin, kBank + kStampedEnd},
                                           {kBank + kCrcWordBegin, 2 * kBank}};
constexpr FileRule k256KRule = {.minimum = 2 * kBank, .bufferFloor = 2 * kBank};

// Device buffer 1's first 4 KB, where a clone product's bridge keeps its mark.
constexpr std::uint8_t kMarkedBuffer = 1;
constexpr std::uint32_t kMarkAreaBytes = 4096;

int BridgeCarriesCloneMark(const char* path) {
    base::PaddedBuffer area(kMarkAreaBytes);
    std::uint32_t transferred = 0;
    return area.valid() &&
                   ReadDeviceBuffer(path, kReadBufferData, kMarkedBuffer, 0, area.data(),
                                    kMarkAreaBytes, &transferred) == 1 &&
                   HasCloneMark(std::span<const std::uint8_t>(area.data(), kMarkAreaBytes))
               ? 1
               : 0;
}

}  // namespace

int VerifyFirmware256K(const char* path, const char* fileName, bool cloneProduct) {
    FirmwareReadBack readBack(fileName, k256KRule);
    if (!readBack.valid()) {
        return 0;
    }
    if (!cloneProduct) {
        return ReadBackBank1(path, 0, readBack.device(), readBack.length()) == 1
                   ? readBack.EqualOutside(kBank, kBank1Stamped)
                   : 0;
    }
    const int cloneMarked = BridgeCarriesCloneMark(path);
    return ReadBackDualBank(path, 0, readBack.device(), readBack.length(), cloneMarked) == 1
               ? readBack.EqualOutside(2 * kBank, kBothBanksStamped)
               : 0;
}

}  // namespace bridge
