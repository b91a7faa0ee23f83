#pragma once
// Reading and writing the big-endian fields of CDBs and replies, and the
// little-endian fields of on-disk structures, at offsets, without packed
// structs.
#include <cstdint>

namespace bridge {

// The byte of value that starts at bit shift.
constexpr std::uint8_t ByteAt(std::uint64_t value, int shift) {
    return static_cast<std::uint8_t>(value >> shift);
}

// count bytes (at most 8), most significant first.
constexpr std::uint64_t LoadBigEndian(const std::uint8_t* bytes, int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

// count bytes (at most 8) of value, least significant first.
constexpr void StoreLittleEndian(std::uint8_t* bytes, std::uint64_t value, int count) {
    for (int i = 0; i < count; ++i) {
        bytes[i] = ByteAt(value, 8 * i);
    }
}

}  // namespace bridge
