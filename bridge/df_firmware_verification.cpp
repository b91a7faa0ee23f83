// The firmware check of chip types 19 and 20: 48 KB through the DF flash
// commands, sealed with the nibble-wise CRC-16.
#include "base/byte_order.h"
#include "bridge/df_flash.h"
#include "bridge/firmware_crc.h"
#include "bridge/firmware_read_back.h"
#include "bridge/firmware_verification.h"
#include "bridge/spi_status_waits.h"

namespace bridge {
namespace {

constexpr std::uint32_t kFirmware48KBytes = 0xC000;
constexpr std::uint32_t kCrcCoveredBytes = 0xBFFC;  // the CRC covers 0..0xBFFB
constexpr std::uint32_t kCrcWordOffset = 0xBFFE;    // high byte first
// The bytes compared end where the CRC word begins.
constexpr std::uint32_t kComparedBytes = kCrcWordOffset;

constexpr FileRule kCrc48KRule = {.minimum = kFirmware48KBytes, .bufferFloor = kFirmware48KBytes};

}  // namespace

int VerifyFirmwareCrc48K(const char* path, const char* fileName) {
    FirmwareReadBack readBack(fileName, kCrc48KRule);
    if (!readBack.valid()) {
        return 0;
    }
    (void)WaitSpiFlashReady(path);  // the read tells whether the flash answers
    if (ReadFlashDf(path, 0, readBack.device(), kFirmware48KBytes) != 1) {
        return 0;
    }
    const std::uint16_t crc = Crc16Words(readBack.file(), kCrcCoveredBytes, 0);
    if (base::GetBe16(readBack.device() + kCrcWordOffset) != crc) {
        return 0;
    }
    return readBack.EqualOutside(kComparedBytes, {});
}

}  // namespace bridge
