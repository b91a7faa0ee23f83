#pragma once
// The 16-byte reply of the firmware info command (E0 F4 E7), and the
// bridge firmware version text the port record keeps.
#include <array>
#include <cstddef>
#include <cstdint>

namespace records {

inline constexpr std::size_t kFirmwareInfoBytes = 16;

// Byte map of the reply.
//  0-1  signature F4 E7; a reply without it carries no information
//  2-4  identification bytes (not used)
//  5    chip types 21-24: model letter 'a', 'b', 'c' or 'e' (picks the loader)
//  6    first version byte (older families); chip types 21-25: state byte,
//       1 = a chip of types 21-24 runs its ROM code
//  7    second version byte (older families); chip types 21-24: ROM variant
//  8-11 chip number, four ASCII characters ("412" and a revision digit)
//  12-15 version bytes of the newer families
inline constexpr std::size_t kFirmwareInfoSignature = 0;
inline constexpr std::uint8_t kFirmwareInfoSignature0 = 0xF4;
inline constexpr std::uint8_t kFirmwareInfoSignature1 = 0xE7;
inline constexpr std::size_t kFirmwareInfoModelLetter = 5;
inline constexpr std::size_t kFirmwareInfoVersion0 = 6;
inline constexpr std::size_t kFirmwareInfoState = 6;
inline constexpr std::size_t kFirmwareInfoVersion1 = 7;
inline constexpr std::size_t kFirmwareInfoRomVariant = 7;
inline constexpr std::size_t kFirmwareInfoChipNumber = 8;
inline constexpr std::size_t kFirmwareInfoChipNumberChars = 4;
inline constexpr std::size_t kFirmwareInfoRevisionDigit = 11;
inline constexpr std::size_t kFirmwareInfoNewVersion = 12;

struct FirmwareInfo {
    std::array<std::uint8_t, kFirmwareInfoBytes> bytes{};
};

// The port record's version text field: 17 characters and a NUL.
inline constexpr std::size_t kFirmwareVersionChars = 18;

}  // namespace records
