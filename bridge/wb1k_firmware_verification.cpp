// The firmware check of chip type 25: its 50 KB image read back from device
// buffer 1 in 1 KB pieces, the header each device is stamped with left out.
#include "bridge/firmware_read_back.h"
#include "bridge/firmware_verification.h"
#include "bridge/wb1k_firmware_download.h"

namespace bridge {
namespace {

// The file carries the image and then its configuration area; the image
// alone is compared, without the header the bridge fills itself.
constexpr std::uint32_t k50KFileBytes = kWb1KFileConfigAreaEnd;
constexpr std::uint32_t kBridgeHeaderBegin = 0x200;
constexpr std::uint32_t kBridgeHeaderEnd = 0x400;
constexpr ByteRange k50KStamped[] = {{kBridgeHeaderBegin, kBridgeHeaderEnd}};
constexpr FileRule k50KRule = {.minimum = k50KFileBytes, .bufferFloor = k50KFileBytes};

}  // namespace

int VerifyFirmware50K(const char* path, const char* fileName) {
    FirmwareReadBack readBack(fileName, k50KRule);
    if (!readBack.valid() || ReadBackBank1_1K(path, 0, readBack.device(), readBack.length()) != 1) {
        return 0;
    }
    return readBack.EqualOutside(kWb1KImageBytes, k50KStamped);
}

}  // namespace bridge
