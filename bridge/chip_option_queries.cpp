/*
 * Reads single bytes of bridge memory, or the drive's IDENTIFY data, and masks option bits out of
 * them. Register turns a failed read into an empty optional, and its callers turn that into 0, so
 * for the single-bit queries a clear bit and a failed read look alike. Each query does its own
 * read and keeps nothing.
 */
#include "bridge/chip_option_queries.h"

#include <array>
#include <optional>

#include "bridge/taskfile_commands.h"
#include "records/bridge_device_record.h"

namespace bridge {
namespace {

constexpr std::uint16_t kOptionRegister702B = 0x702B;
constexpr std::uint8_t kOption702BBit = 0x04;
constexpr std::uint16_t kOptionRegister70C8 = 0x70C8;
constexpr std::uint8_t kOption70C8Bit = 0x08;
constexpr std::uint16_t kOptionRegister703B = 0x703B;
constexpr std::uint8_t kOptionByteBase = 0x89;
constexpr std::uint8_t kOption703BBits = 0x07;
constexpr int kOption703BShift = 4;

constexpr std::size_t kSectorSizeWordByte = 106 * 2;
constexpr std::uint16_t kAdvancedFormatBits = 0x3000;  // bits 12 and 13

// The register's byte, or nothing when it cannot be read.
std::optional<std::uint8_t> Register(const char* path, std::uint16_t address) {
    std::uint8_t value = 0;
    if (ReadBridgeMemory(path, &value, address, 1) == 0) {
        return std::nullopt;
    }
    return value;
}

int BitOf(const char* path, std::uint16_t address, std::uint8_t bit) {
    const auto value = Register(path, address);
    return value && (*value & bit) != 0 ? 1 : 0;
}

}  // namespace

int QueryChipOption702B(const char* path) {
    return BitOf(path, kOptionRegister702B, kOption702BBit);
}

int QueryChipOption70C8(const char* path) {
    return BitOf(path, kOptionRegister70C8, kOption70C8Bit);
}

std::uint8_t BuildOptionByte703B(const char* path) {
    const auto value = Register(path, kOptionRegister703B);
    if (!value) {
        return 0;
    }
    // The mask applies before the shift, and the shift before the OR. A register value of 0xFD
    // leaves 5, shifted to 0x50, and the result is 0xD9. The base bits make every successful
    // result non-zero, so 0 here does mean a failed read.
    return static_cast<std::uint8_t>(kOptionByteBase | (*value & kOption703BBits)
                                                           << kOption703BShift);
}

int HasAdvancedFormat(const char* path, int sat) {
    std::array<std::uint8_t, records::kIdentifyDataBytes> identify{};
    if (ReadIdentifyData(path, identify.data(), sat) == 0) {
        return 0;
    }
    // IDENTIFY words are little-endian: byte 212 is the low half and 213 the high half. Bytes 00
    // 60 make 0x6000, which has bit 13 set, so the answer is 1.
    const auto word = static_cast<std::uint16_t>(identify[kSectorSizeWordByte] |
                                                 identify[kSectorSizeWordByte + 1] << 8);
    return (word & kAdvancedFormatBits) != 0 ? 1 : 0;
}

}  // namespace bridge
