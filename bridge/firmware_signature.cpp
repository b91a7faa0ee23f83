/*
 * Tests for a family's signature at a given offset by checking bounds first and then comparing the
 * magic and the chip number byte by byte. A chip number of the wrong length or a block that does
 * not fit gives false.
 */
#include "bridge/firmware_signature.h"

#include <algorithm>

namespace bridge {

bool HasSignatureBlock(std::span<const std::uint8_t> bytes, std::size_t offset,
                       std::string_view chipNumber) {
    const std::size_t blockBytes = kSignatureChipNumberOffset + kSignatureChipNumberChars;
    // The offset is tested before the subtraction, which would otherwise wrap to a huge unsigned
    // value.
    if (chipNumber.size() != kSignatureChipNumberChars || offset > bytes.size() ||
        bytes.size() - offset < blockBytes) {
        return false;
    }
    const auto block = bytes.subspan(offset, blockBytes);
    return std::equal(kFirmwareSignatureMagic.begin(), kFirmwareSignatureMagic.end(),
                      block.begin()) &&
           std::equal(chipNumber.begin(), chipNumber.end(),
                      block.begin() + kSignatureChipNumberOffset,
                      [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

}  // namespace bridge
