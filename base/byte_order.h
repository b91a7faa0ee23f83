#pragma once
// Multi-byte fields at offsets in byte buffers: the big-endian fields of CDBs
// and replies, the little-endian ones of USB descriptors, configuration
// memory, ATA IDENTIFY data and on-disk structures. Small helpers instead of
// packed structs, so no field depends on the host's byte order or alignment.
// 24-bit forms carry their value in the low three bytes of a 32-bit one.
#include <cstdint>
#include <span>

namespace base {

// The byte of value that starts at bit shift: one byte of a CDB written out
// in the order of its byte map.
constexpr std::uint8_t ByteAt(std::uint64_t value, int shift) {
    return static_cast<std::uint8_t>(value >> shift);
}

// count bytes (1 to 8), most significant first.
constexpr std::uint64_t GetBe(const std::uint8_t* at, int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
        value = value << 8 | at[i];
    }
    return value;
}

// count bytes (1 to 8), least significant first.
constexpr std::uint64_t GetLe(const std::uint8_t* at, int count) {
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) {
        value = value << 8 | at[i];
    }
    return value;
}

// The low count bytes (1 to 8) of value, most significant first.
constexpr void PutBe(std::uint8_t* at, std::uint64_t value, int count) {
    for (int i = 0; i < count; ++i) {
        at[i] = ByteAt(value, 8 * (count - 1 - i));
    }
}

// The low count bytes (1 to 8) of value, least significant first.
constexpr void PutLe(std::uint8_t* at, std::uint64_t value, int count) {
    for (int i = 0; i < count; ++i) {
        at[i] = ByteAt(value, 8 * i);
    }
}

constexpr std::uint16_t GetBe16(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(GetBe(at, 2));
}
constexpr std::uint32_t GetBe24(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(GetBe(at, 3));
}
constexpr std::uint32_t GetBe32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(GetBe(at, 4));
}
constexpr std::uint64_t GetBe64(const std::uint8_t* at) {
    return GetBe(at, 8);
}

constexpr std::uint16_t GetLe16(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(GetLe(at, 2));
}
constexpr std::uint32_t GetLe24(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(GetLe(at, 3));
}
constexpr std::uint32_t GetLe32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(GetLe(at, 4));
}
constexpr std::uint64_t GetLe64(const std::uint8_t* at) {
    return GetLe(at, 8);
}

constexpr void PutBe16(std::uint8_t* at, std::uint16_t value) {
    PutBe(at, value, 2);
}
constexpr void PutBe24(std::uint8_t* at, std::uint32_t value) {
    PutBe(at, value, 3);
}
constexpr void PutBe32(std::uint8_t* at, std::uint32_t value) {
    PutBe(at, value, 4);
}
constexpr void PutBe64(std::uint8_t* at, std::uint64_t value) {
    PutBe(at, value, 8);
}

constexpr void PutLe16(std::uint8_t* at, std::uint16_t value) {
    PutLe(at, value, 2);
}
constexpr void PutLe24(std::uint8_t* at, std::uint32_t value) {
    PutLe(at, value, 3);
}
constexpr void PutLe32(std::uint8_t* at, std::uint32_t value) {
    PutLe(at, value, 4);
}
constexpr void PutLe64(std::uint8_t* at, std::uint64_t value) {
    PutLe(at, value, 8);
}

// The same on buffers that are exactly one field long, such as a two-byte
// status word, so the size is checked where the buffer is declared.
constexpr std::uint16_t GetBe16(std::span<const std::uint8_t, 2> bytes) {
    return GetBe16(bytes.data());
}
constexpr std::uint32_t GetBe24(std::span<const std::uint8_t, 3> bytes) {
    return GetBe24(bytes.data());
}
constexpr std::uint32_t GetBe32(std::span<const std::uint8_t, 4> bytes) {
    return GetBe32(bytes.data());
}
constexpr std::uint64_t GetBe64(std::span<const std::uint8_t, 8> bytes) {
    return GetBe64(bytes.data());
}
constexpr std::uint16_t GetLe16(std::span<const std::uint8_t, 2> bytes) {
    return GetLe16(bytes.data());
}
constexpr std::uint32_t GetLe24(std::span<const std::uint8_t, 3> bytes) {
    return GetLe24(bytes.data());
}
constexpr std::uint32_t GetLe32(std::span<const std::uint8_t, 4> bytes) {
    return GetLe32(bytes.data());
}
constexpr std::uint64_t GetLe64(std::span<const std::uint8_t, 8> bytes) {
    return GetLe64(bytes.data());
}

}  // namespace base
