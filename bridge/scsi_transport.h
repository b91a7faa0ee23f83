#pragma once
// The one road of every command to a bridge, the drive behind it or a volume:
// one CDB, one direction, one buffer, one time-out, one result.
//
// Promises the command functions above rely on:
// - the CDB bytes and their count go out unchanged (at most 16);
// - a 1-byte transfer travels as 2 bytes (data-out: the byte and a 0);
// - a data-in buffer is always refilled once the device was opened, with zeros
//   where the device sent nothing, a failed command included;
// - the result is 1 only for a command that completed with status GOOD and no
//   error; there is no retry and no sense data;
// - a transfer larger than the backend can move in one command is refused,
//   never split.
// No state is kept: the path senders open and close the device per command.
#include <cstdint>

#include "platform/device_io.h"

namespace bridge {

inline constexpr std::uint32_t kDataInTimeOutSeconds = 10;
inline constexpr std::uint32_t kDataOutTimeOutSeconds = 50;
inline constexpr std::uint32_t kEraseTimeOutSeconds = 100;
inline constexpr std::uint32_t kByHandleTimeOutSeconds = 10;

// The time-out of a data-out CDB sent by path: chip erases get 100 s.
std::uint32_t DataOutTimeOut(const std::uint8_t* cdb, int cdbLength);

[[nodiscard]] int SendScsiCommandIn(const char* path, const std::uint8_t* cdb, int cdbLength,
                                    void* buffer, std::uint32_t length,
                                    std::uint32_t* transferred = nullptr);
[[nodiscard]] int SendScsiCommandOut(const char* path, const std::uint8_t* cdb, int cdbLength,
                                     const void* buffer, std::uint32_t length,
                                     std::uint32_t* transferred = nullptr);
[[nodiscard]] int SendScsiCommandInByHandle(platform::DeviceHandle handle, const std::uint8_t* cdb,
                                            int cdbLength, void* buffer, std::uint32_t length,
                                            std::uint32_t* transferred = nullptr);
[[nodiscard]] int SendScsiCommandOutByHandle(platform::DeviceHandle handle, const std::uint8_t* cdb,
                                             int cdbLength, const void* buffer,
                                             std::uint32_t length,
                                             std::uint32_t* transferred = nullptr);

[[nodiscard]] int GetStorageDeviceNumber(const char* path, platform::StorageDeviceNumber* number);

}  // namespace bridge
