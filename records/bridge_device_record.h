#pragma once
// One bridge disk or optical drive found by enumeration.
#include <array>
#include <cstdint>

#include "platform/device_io.h"

namespace records {

inline constexpr std::size_t kIdentifyDataBytes = 512;
inline constexpr std::size_t kDriveLetterChars = 8;  // 7 letters and a NUL
inline constexpr std::size_t kUsbDeviceIdChars = 128;
inline constexpr std::size_t kInterfacePathChars = 260;  // 259 and a NUL

// The interface detail block: a size field and the interface path.
struct InterfaceDetail {
    std::uint32_t size = 0;
    char devicePath[kInterfacePathChars] = {};
};

struct BridgeDeviceRecord {
    char masterLetters[kDriveLetterChars] = {};
    char slaveLetters[kDriveLetterChars] = {};
    char usbDeviceId[kUsbDeviceIdChars] = {};  // lower-cased parent instance ID
    InterfaceDetail interfaceDetail;
    std::int32_t masterPresent = 0;
    std::int32_t slavePresent = 0;
    std::int32_t masterIsAtapi = 0;
    std::int32_t slaveIsAtapi = 0;
    std::int32_t scsiPath = 0;
    std::array<std::uint8_t, kIdentifyDataBytes> masterIdentify{};
    std::array<std::uint8_t, kIdentifyDataBytes> slaveIdentify{};
    platform::StorageDeviceNumber storageDeviceNumber;
    std::uint32_t deviceInstance = 0;
    std::uint32_t parentDeviceInstance = 0;

    const char* path() const { return interfaceDetail.devicePath; }
};

inline constexpr std::size_t kMaxBridgeDevices = 256;

// The table enumeration fills: disks first, optical drives after them.
using BridgeDeviceTable = std::array<BridgeDeviceRecord, kMaxBridgeDevices>;

}  // namespace records
