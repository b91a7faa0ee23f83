#pragma once
// Small tests on bridge registers, through the task-file memory commands:
// the USB 3.0 link, the firmware level, the 0x506A probe and the register
// bits of the USB 3.0 check.
#include <cstdint>

#include "records/chip_type.h"

namespace bridge {

inline constexpr std::uint16_t kRegisterUsb3LinkNewer = 0x5080;  // Usb3Link::Register5080
inline constexpr std::uint16_t kRegisterUsb3LinkOlder = 0x505E;
inline constexpr std::uint16_t kRegisterFirmwareLevel = 0xFDB0;
inline constexpr std::uint16_t kRegisterProbe506A = 0x506A;
inline constexpr std::uint16_t kRegisterControl5000 = 0x5000;
inline constexpr std::uint16_t kRegisterControl5008 = 0x5008;

inline constexpr std::uint8_t kFirmwareLevel180 = 180;

// 1 when the bridge runs on a USB 3.0 link.
[[nodiscard]] int QueryUsb3Link(const char* path, records::ChipType chipType);
// 1 when the firmware level byte is 180 or more.
[[nodiscard]] int IsFirmwareLevel180(const char* path);
// 1 when 0x506A reads back 0x01 after 0x00 was written to it.
[[nodiscard]] int ProbeRegister506A(const char* path);
// Sets bit 4 of byte 0 at 0x5000, then at 0x5008.
[[nodiscard]] int SetBridgeRegisterBits(const char* path);
// 1 when 0x5008 can be read.
[[nodiscard]] int ProbeBridgeRegister(const char* path);

}  // namespace bridge
