#pragma once
// One ATA command as the task-file vendor command carries it to the drive.
#include <cstdint>

namespace records {

inline constexpr std::uint8_t kAtaDeviceMaster = 0xA0;
inline constexpr std::uint8_t kAtaDeviceSlave = 0xB0;
inline constexpr std::uint8_t kAtaIdentifyDevice = 0xEC;
inline constexpr std::uint8_t kAtaIdentifyPacketDevice = 0xA1;
inline constexpr std::uint8_t kAtaSmart = 0xB0;

struct AtaTaskFile {
    std::int32_t dataIn = 0;   // non-zero: data comes from the device
    std::uint32_t length = 0;  // bytes; its low 24 bits travel in the CDB
    std::uint16_t features = 0;
    std::uint16_t sectorCount = 0;
    std::uint16_t lbaLow = 0;
    std::uint16_t lbaMid = 0;
    std::uint16_t lbaHigh = 0;
    std::uint8_t device = 0;
    std::uint8_t command = 0;
};

}  // namespace records
