// The blocks every family's file is made of.
#include <algorithm>
#include <cstring>

#include "base/byte_order.h"
#include "bridge/firmware_crc.h"
#include "bridge/firmware_file_check.h"
#include "records/chip_traits.h"
#include "tools/fwmaker/fwmaker.h"

namespace fwmaker {
namespace {

// Builds a firmware file in memory: a pseudo-random body first, then a signature with the chip
// number, a configuration block and a CRC written over it. The chip type picks the offsets and the
// form of the number, through the chip traits and ConfigBlockOf. The functions that write into a
// file first lengthen it with FF bytes if their block would run past its end. SealCrc16 has to
// follow every write below 0xBFFC, since it sums the bytes as they stand.
constexpr std::uint8_t kQzMark[2] = {'Q', 'Z'};
constexpr std::size_t kCrc16CoveredBytes = 0xBFFC;
constexpr std::size_t kCrc16Offset = 0xBFFE;

void GrowTo(Bytes& file, std::size_t length) {
    if (file.size() < length) {
        file.resize(length, 0xFF);
    }
}

// "949" as 09 49: the last two digits one byte, the rest the other.
void PutHexNumber(std::uint8_t* at, std::string_view chipNumber) {
    // Two digits or fewer leave split at 0, so the first byte comes out as 00; "8451" splits in
    // the middle and gives 84 51.
    const auto split = chipNumber.size() > 2 ? chipNumber.size() - 2 : 0;
    const auto hexOf = [](std::string_view digits) {
        unsigned value = 0;
        for (const char c : digits) {
            value = value * 16 + static_cast<unsigned>(c >= 'a' ? c - 'a' + 10 : c - '0');
        }
        return static_cast<std::uint8_t>(value);
    };
    at[0] = hexOf(chipNumber.substr(0, split));
    at[1] = hexOf(chipNumber.substr(split));
}

void PutCharacters(std::uint8_t* at, std::string_view text, std::size_t width) {
    // Short text is padded with zeros and long text is cut, with no terminator added: "949" in a
    // width of 4 gives '9' '4' '9' 00.
    std::memset(at, 0, width);
    std::memcpy(at, text.data(), std::min(width, text.size()));
}

}  // namespace

Bytes FirmwareBody(std::size_t length, std::uint8_t seed) {
    Bytes body(length);
    std::uint32_t state = 0x9E3779B9u ^ seed;
    for (auto& byte : body) {
        state = state * 1664525u + 1013904223u;
        // The top byte is used because the low bits of a generator modulo 2^32 repeat in short
        // cycles.
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return body;
}

void PutSignatureAt(Bytes& file, std::size_t offset, records::ChipType chipType,
                    std::string_view chipNumber) {
    GrowTo(file, offset + bridge::kSignatureBlockBytes);
    // Taken after GrowTo, as a resize may move the bytes.
    std::uint8_t* block = file.data() + offset;
    std::memcpy(block, bridge::kSignatureBytes, sizeof bridge::kSignatureBytes);
    switch (records::ChipTraitsOf(chipType).fileChipNumber) {
        case records::FileChipNumber::ThreeAt3:
            return PutCharacters(block + 3, chipNumber, 3);
        case records::FileChipNumber::HexAt4:
            return PutHexNumber(block + 4, chipNumber);
        case records::FileChipNumber::FourAt4:
            return PutCharacters(block + 4, chipNumber, 4);
    }
}

void PutSignature(Bytes& file, records::ChipType chipType, std::string_view chipNumber) {
    PutSignatureAt(file, records::ChipTraitsOf(chipType).fileSignatureOffset, chipType, chipNumber);
}

bool PutConfigBlock(Bytes& file, records::ChipType chipType,
                    std::span<const std::uint8_t> contents) {
    const auto place = ConfigBlockOf(chipType);
    // The file stays untouched for a chip type with no configuration block or no family row.
    if (place.bytes == 0) {
        return false;
    }
    GrowTo(file, place.offset + place.bytes);
    std::uint8_t* block = file.data() + place.offset;
    std::memset(block, 0, place.bytes);
    // The last two bytes are kept for the mark: a 256-byte block at 0xC000 takes at most 254 bytes
    // of contents, with QZ at 0xC0FE.
    std::memcpy(block, contents.data(), std::min(contents.size(), place.bytes - 2));
    std::memcpy(block + place.bytes - 2, kQzMark, sizeof kQzMark);
    return true;
}

void SealCrc16(Bytes& file) {
    GrowTo(file, kCrc16Offset + 2);
    const auto crc = bridge::Crc16Words(file.data(), kCrc16CoveredBytes, 0);
    base::PutBe16(file.data() + kCrc16Offset, crc);
}

}  // namespace fwmaker
