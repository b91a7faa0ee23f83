/*
 * Bitwise checksum routines that work without tables: a CRC-32 and two different CRC-16s over
 * firmware bytes. The two word-wise functions loop over whole groups and hand each to a smaller
 * step, while Crc16 runs over single bytes and treats an empty input apart. No state is kept
 * between calls, so a running value has to be passed back in by the caller.
 */
#include "bridge/firmware_crc.h"

#include "base/byte_order.h"

namespace bridge {
namespace {

constexpr std::uint32_t kCrc32Polynomial = 0x04C11DB7;
constexpr std::uint32_t kCrc32Start = 0xFFFFFFFF;
constexpr std::uint16_t kCrc16Polynomial = 0xD008;
constexpr std::uint16_t kCrc16Start = 0xFFFF;
constexpr std::uint16_t kXmodemPolynomial = 0x1021;
constexpr std::uint32_t kWordBytes = 4;

// The register shifts left while the byte is taken from bit 0 up, so this is neither the plain nor
// the fully reflected CRC-32; a library routine would give other values.
std::uint32_t Crc32Byte(std::uint32_t crc, std::uint8_t byte) {
    for (int bit = 0; bit < 8; ++bit) {
        const bool in = ((byte >> bit) & 1) != 0;
        const bool top = (crc >> 31) != 0;
        crc <<= 1;
        if (in != top) {
            crc ^= kCrc32Polynomial;
        }
    }
    return crc;
}

std::uint16_t BitReversed(std::uint16_t value) {
    std::uint16_t reversed = 0;
    for (int bit = 0; bit < 16; ++bit) {
        reversed = static_cast<std::uint16_t>(reversed << 1 | ((value >> bit) & 1));
    }
    return reversed;
}

}  // namespace

std::uint32_t Crc32Words(const std::uint8_t* bytes, std::uint32_t length) {
    std::uint32_t crc = kCrc32Start;
    for (std::uint32_t group = 0; group + kWordBytes <= length; group += kWordBytes) {
        // The highest address goes first because it holds the top byte of a little-endian word:
        // bytes 01 02 03 04 are fed as 04 03 02 01.
        for (int i = 3; i >= 0; --i) {
            crc = Crc32Byte(crc, bytes[group + static_cast<std::uint32_t>(i)]);
        }
    }
    return crc;
}

std::uint16_t Crc16(const std::uint8_t* bytes, std::uint16_t length) {
    if (length == 0) {
        return 0;
    }
    std::uint16_t crc = kCrc16Start;
    for (std::uint16_t i = 0; i < length; ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            const bool in = ((bytes[i] >> bit) & 1) != 0;
            const bool low = (crc & 1) != 0;
            crc = static_cast<std::uint16_t>(crc >> 1);
            if (in != low) {
                crc ^= kCrc16Polynomial;
            }
        }
    }
    return BitReversed(crc);
}

std::uint16_t Crc16UpdateWord(std::uint16_t crc, std::uint32_t word) {
    for (int shift = 28; shift >= 0; shift -= 4) {
        // The nibble lands in the register's top four bits, so four shifts use it up. For the word
        // 0x12345678 the nibbles go in as 1, 2, 3 and so on to 8.
        crc = static_cast<std::uint16_t>(crc ^ (((word >> shift) & 0xF) << 12));
        for (int bit = 0; bit < 4; ++bit) {
            const bool top = (crc & 0x8000) != 0;
            crc = static_cast<std::uint16_t>(crc << 1);
            if (top) {
                crc ^= kXmodemPolynomial;
            }
        }
    }
    return crc;
}

std::uint16_t Crc16Words(const std::uint8_t* bytes, std::uint32_t length, std::uint16_t crc) {
    for (std::uint32_t offset = 0; offset + kWordBytes <= length; offset += kWordBytes) {
        crc = Crc16UpdateWord(crc, base::GetLe32(bytes + offset));
    }
    return crc;
}

}  // namespace bridge
