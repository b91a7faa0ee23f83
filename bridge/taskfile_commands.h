#pragma once
// The task-file vendor family (operation code 0xDF): ATA commands passed to
// the drive behind the bridge, and the bridge's own EEPROM, memory, status
// word and flash blocks; beside them INQUIRY and IDENTIFY. Each function
// builds one CDB, sends it on a device path and returns 1 or 0.
#include <cstdint>

#include "records/ata_task_file.h"
#include "records/bridge_device_record.h"

namespace bridge {

inline constexpr int kVendorCdbLength = 12;
inline constexpr std::uint32_t kMaxFlashBlockBytes = 8192;

// Bridge memory the station reads and writes.
inline constexpr std::uint16_t kDrivePresenceRegister = 0x720F;
inline constexpr std::uint8_t kPresenceMaster = 0x04;
inline constexpr std::uint8_t kPresenceMasterAtapi = 0x01;
inline constexpr std::uint8_t kPresenceSlave = 0x40;
inline constexpr std::uint8_t kPresenceSlaveAtapi = 0x10;

// LBA High of SMART RETURN STATUS when no threshold is exceeded.
inline constexpr std::uint8_t kSmartStatusGood = 0xC2;

// Flash block write: erase mode in bits 0-2 of byte 1, bit 7 the first-write mark.
inline constexpr std::uint8_t kEraseFlagsMask = 0x87;
inline constexpr std::uint8_t kEraseNone = 0;
inline constexpr std::uint8_t kEraseSector = 1;
inline constexpr std::uint8_t kEraseBlock = 2;
inline constexpr std::uint8_t kEraseChip = 3;

[[nodiscard]] int ReadBridgeStatusWord(const char* path, std::uint8_t* buffer);
[[nodiscard]] int ReadBridgeEeprom(const char* path, std::uint8_t* buffer, std::uint16_t length);
[[nodiscard]] int WriteBridgeEeprom(const char* path, const std::uint8_t* buffer,
                                    std::uint16_t length);
[[nodiscard]] int ReadBridgeMemory(const char* path, std::uint8_t* buffer, std::uint16_t address,
                                   std::uint16_t length);
[[nodiscard]] int ReadBridgeMemoryOfRecord(const records::BridgeDeviceRecord& record,
                                           std::uint8_t* buffer, std::uint16_t address,
                                           std::uint16_t length);
[[nodiscard]] int WriteBridgeMemory(const char* path, const std::uint8_t* buffer,
                                    std::uint16_t address, std::uint16_t length);
// 1 only when the command succeeds and the drive reports no threshold exceeded.
[[nodiscard]] int CheckSmartStatus(const char* path);
[[nodiscard]] int ExecAtaTaskFile(const records::BridgeDeviceRecord& record,
                                  const records::AtaTaskFile& taskFile, std::uint8_t* buffer,
                                  std::uint32_t length);
// IDENTIFY (PACKET) DEVICE through the task-file family on any path, a volume
// path included.
[[nodiscard]] int SendTaskFileIdentify(const char* path, std::uint8_t device, std::uint8_t command,
                                       std::uint8_t* buffer512);
// sat: through SAT ATA PASS-THROUGH(12) instead of the task-file family.
[[nodiscard]] int ReadIdentifyData(const char* path, std::uint8_t* buffer512, int sat);
[[nodiscard]] int ReadInquiryData(const char* path, std::uint8_t* buffer, std::uint8_t length);
[[nodiscard]] int ReadInquiryVpdC3(const char* path, std::uint8_t* buffer, std::uint8_t length);
[[nodiscard]] int ReadFlashBlockDf(const char* path, std::uint32_t address, std::uint8_t* buffer,
                                   std::uint16_t length);
[[nodiscard]] int WriteFlashBlockDf(const char* path, std::uint32_t address,
                                    const std::uint8_t* buffer, std::uint16_t length,
                                    std::uint8_t eraseFlags);

}  // namespace bridge
