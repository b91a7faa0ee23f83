#pragma once
// Reading and writing the big-endian fields of CDBs and replies at offsets,
// without packed structs.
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

}  // namespace bridge
