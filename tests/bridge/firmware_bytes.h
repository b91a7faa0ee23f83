#pragma once
// Firmware file bytes for the update tests, built here rather than by the
// firmware maker: a pattern that is never 0xFF or 0x00 (so an erased or a
// zero-padded byte shows), and the family's signature block at an offset.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace bridge_test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes FirmwareBytes(std::size_t length, std::uint8_t seed = 1) {
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<std::uint8_t>(1 + (i * 7 + (i >> 9) + seed) % 253);
    }
    return bytes;
}

// Bytes 0-3 55 AA AA 55, bytes 4-6 the chip number.
inline void PutSignature(Bytes& bytes, std::size_t offset, std::string_view chipNumber) {
    const std::uint8_t magic[] = {0x55, 0xAA, 0xAA, 0x55};
    std::copy(std::begin(magic), std::end(magic), bytes.begin() + offset);
    std::copy(chipNumber.begin(), chipNumber.end(), bytes.begin() + offset + 4);
}

// length bytes of value.
inline Bytes Filled(std::size_t length, std::uint8_t value) {
    return Bytes(length, value);
}

// The concatenation of the parts.
inline Bytes Joined(std::initializer_list<Bytes> parts) {
    Bytes joined;
    for (const auto& part : parts) {
        joined.insert(joined.end(), part.begin(), part.end());
    }
    return joined;
}

inline Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t length) {
    return Bytes(bytes.begin() + from, bytes.begin() + from + length);
}

}  // namespace bridge_test
