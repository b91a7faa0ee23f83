/*
 * Merges fixed configuration values into a caller's image and composes the 256-byte block from
 * that image and a second half. The chip's template decides which positions are fixed; the values
 * come from the template, a firmware file or flash content, and other image positions stay as they
 * were. Chip traits decide whether a builder applies, and one that does not apply changes nothing
 * and still returns 1. The image is merged before the block is built, because the block's first
 * half is a copy of it.
 */
#include "bridge/config_block.h"

#include <algorithm>
#include <cstring>

#include "bridge/eeprom_templates.h"
#include "records/chip_traits.h"

namespace bridge {
namespace {

namespace cb = config_block;

// The last two bytes of the first 128, so the signature lies inside both the 128-byte and the
// 256-byte default block.
constexpr std::size_t kSignatureOffset = 126;  // "QZ" in the default block
constexpr std::uint8_t kSignature[] = {'Q', 'Z'};
constexpr std::size_t kBlockFlashOffset = 0xC000;  // the block in a 64 KB flash content
constexpr std::size_t kBlockC080FlashOffset = 0xC080;

struct Marker {
    std::size_t offset;
    char first;
    char second;
};
constexpr Marker kDefaultMarkers[] = {
    {cb::kMarkerHd, 'H', 'D'}, {cb::kMarkerBc, 'B', 'C'}, {cb::kMarkerQz, 'Q', 'Z'}};

std::size_t DefaultBlockBytes(records::ChipType chipType) {
    return records::ChipTraitsOf(chipType).configBlock256 ? kConfigBlockBytes : kEepromBytes;
}

records::ConfigBlockReadBack ReadBackOf(records::ChipType chipType) {
    return records::ChipTraitsOf(chipType).configBlockReadBack;
}

void ApplyFixedFrom(const EepromTemplate& eepromTemplate, EepromBytes image,
                    std::span<const std::uint8_t> source) {
    // source must hold at least 128 bytes; the callers check the size before they get here.
    for (std::size_t i = 0; i < kEepromBytes; ++i) {
        if (IsFixedEntry(eepromTemplate[i])) {
            image[i] = source[i];
        }
    }
}

// block := image and the second half given (or the default markers).
void RebuildBlock(ConfigBlock256& block, EepromBytes image,
                  std::span<const std::uint8_t> secondHalf) {
    // Clearing first keeps old options and texts from surviving: on the marker path, bytes 128-255
    // end up zero except for the three marker pairs.
    block.fill(0);
    std::copy(image.begin(), image.end(), block.begin());
    if (!secondHalf.empty()) {
        // A non-empty secondHalf must hold 128 bytes, as that many are copied without a check.
        std::copy_n(secondHalf.begin(), cb::kSecondHalf, block.begin() + cb::kSecondHalf);
        return;
    }
    for (const Marker& marker : kDefaultMarkers) {
        block[marker.offset] = static_cast<std::uint8_t>(marker.first);
        block[marker.offset + 1] = static_cast<std::uint8_t>(marker.second);
    }
}

}  // namespace

bool HasSignedDefaultBlock(records::ChipType chipType, std::span<const std::uint8_t> firmware) {
    const std::size_t base = records::ChipTraitsOf(chipType).defaultBlockBase;
    // Requires room for the whole block and not just the signature, because
    // BuildDefaultEepromImage later takes a subspan of this same size.
    if (firmware.size() < base + DefaultBlockBytes(chipType)) {
        return false;
    }
    return std::equal(std::begin(kSignature), std::end(kSignature),
                      firmware.begin() + static_cast<std::ptrdiff_t>(base + kSignatureOffset));
}

int BuildDefaultEepromImage(records::ChipType chipType, EepromBytes image, ConfigBlock256& block,
                            int useFirmware, std::span<const std::uint8_t> firmware) {
    const EepromTemplate* eepromTemplate = ChipDefaultTemplate(chipType);
    if (eepromTemplate == nullptr) {
        return 1;
    }
    // A request for firmware defaults falls back to the template without an error when the file
    // has no signed block.
    const bool fromFirmware = useFirmware != 0 && HasSignedDefaultBlock(chipType, firmware);
    const std::size_t base = records::ChipTraitsOf(chipType).defaultBlockBase;
    const auto defaults = fromFirmware ? firmware.subspan(base, DefaultBlockBytes(chipType))
                                       : std::span<const std::uint8_t>{};
    if (fromFirmware) {
        ApplyFixedFrom(*eepromTemplate, image, defaults);
    } else {
        ApplyFixedEntries(*eepromTemplate, image);
    }
    if (records::ChipTraitsOf(chipType).configBlock256) {
        // The same trait makes defaults 256 bytes long, so the subspan from 128 leaves exactly the
        // half RebuildBlock copies.
        RebuildBlock(
            block, image,
            fromFirmware ? defaults.subspan(cb::kSecondHalf) : std::span<const std::uint8_t>{});
    }
    return 1;
}

int BuildConfigBlockC000(records::ChipType chipType, EepromBytes image, ConfigBlock256& block,
                         std::span<const std::uint8_t> flash) {
    if (ReadBackOf(chipType) != records::ConfigBlockReadBack::FlashC000) {
        return 1;
    }
    // The content must reach 0xC100, which is the end of both ranges read below (0xC000 + 256 and
    // 0xC080 + 128).
    if (flash.size() < kBlockFlashOffset + kConfigBlockBytes) {
        return 0;
    }
    // A chip type with this read-back trait must also have a default template, since
    // ChipDefaultTemplate returns null for types without one.
    ApplyFixedFrom(*ChipDefaultTemplate(chipType), image, flash.subspan(kBlockFlashOffset));
    RebuildBlock(block, image, flash.subspan(kBlockC080FlashOffset, cb::kSecondHalf));
    return 1;
}

int BuildConfigBlock0000(records::ChipType chipType, EepromBytes image, ConfigBlock256& block,
                         std::span<const std::uint8_t> read) {
    if (ReadBackOf(chipType) != records::ConfigBlockReadBack::FlashD000) {
        return 1;
    }
    if (read.size() < kConfigBlockBytes) {
        return 0;
    }
    // Offsets count from the start of the read, not from flash address 0, and only its first 256
    // bytes are used.
    ApplyFixedFrom(*ChipDefaultTemplate(chipType), image, read);
    RebuildBlock(block, image, read.subspan(cb::kSecondHalf, cb::kSecondHalf));
    return 1;
}

}  // namespace bridge
