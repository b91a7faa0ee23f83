// One row per chip family the station takes firmware files for.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "bridge/firmware_file_check.h"
#include "bridge/firmware_image_blocks.h"
#include "records/chip_traits.h"
#include "tools/fwmaker/fwmaker.h"

namespace fwmaker {
namespace {

constexpr std::size_t kDefaultLength = 0x10000;
constexpr std::size_t kNoOverride = SIZE_MAX;

struct Family {
    records::ChipType chipType;
    ConfigBlockPlace config = {};
    bool crc16Seal = false;
    // Where the maker puts the signature when not at the chip type's own
    // offset: a type-13 file's first 128 bytes are its configuration block,
    // so it signs at 0x1000.
    std::size_t signatureOffset = kNoOverride;
    // A second block at 0x1000: a 628 file's, where the families that take
    // 628 files but sign elsewhere (845, 939) find it; a 631/632 file's,
    // where the bridge's firmware check finds it once the configuration has
    // been written over the block at 0.
    bool alsoAt1000 = false;
};

constexpr Family kFamilies[] = {
    {.chipType = records::kQzt628, .alsoAt1000 = true},
    {.chipType = records::kQzt631, .alsoAt1000 = true},
    {.chipType = records::kQzt632, .alsoAt1000 = true},
    {.chipType = records::kQzt857, .config = {0, 128}, .signatureOffset = 0x1000},
    {.chipType = records::kQzt845, .config = {0xC000, 256}, .crc16Seal = true},
    {.chipType = records::kQzt939, .config = {0xC000, 256}, .crc16Seal = true},
    {.chipType = records::kQzt949, .config = {0xC400, 256}},
};

const Family* FamilyOf(records::ChipType chipType) {
    const auto found = std::find_if(std::begin(kFamilies), std::end(kFamilies),
                                    [&](const Family& f) { return f.chipType == chipType; });
    return found != std::end(kFamilies) ? found : nullptr;
}

// A plausible default block: a few fixed bytes, zero after them.
Bytes DefaultConfigContents(records::ChipType chipType) {
    Bytes contents(8, 0);
    contents[0] = chipType;
    contents[1] = 0x3C;
    contents[2] = 0x1F;
    return contents;
}

}  // namespace

ConfigBlockPlace ConfigBlockOf(records::ChipType chipType) {
    const auto* family = FamilyOf(chipType);
    return family != nullptr ? family->config : ConfigBlockPlace{};
}

Bytes MakeFirmwareFile(records::ChipType chipType, std::string_view chipNumber) {
    Bytes file = FirmwareBody(kDefaultLength, chipType);
    const auto* family = FamilyOf(chipType);
    if (family != nullptr && family->signatureOffset != kNoOverride) {
        PutSignatureAt(file, family->signatureOffset, chipType, chipNumber);
    } else {
        PutSignature(file, chipType, chipNumber);
    }
    if (family != nullptr && family->alsoAt1000) {
        PutSignatureAt(file, bridge::kAlternateSignatureOffset, chipType, chipNumber);
    }
    PutConfigBlock(file, chipType, DefaultConfigContents(chipType));
    if (family != nullptr && family->crc16Seal) {
        SealCrc16(file);
    }
    return file;
}

Bytes MakeImage256K(std::string_view chipNumber, bool clone) {
    Bytes image = FirmwareBody(bridge::kBankBytes, records::kQzt921);
    const Bytes second = clone ? FirmwareBody(bridge::kBankBytes, records::kQzt922) : image;
    image.insert(image.end(), second.begin(), second.end());
    for (const std::size_t bank : {std::size_t{0}, bridge::kBankBytes}) {
        PutSignatureAt(image, bank, records::kQzt921, chipNumber);
    }
    if (clone) {
        std::uint8_t* mark = image.data() + bridge::kBankBytes + bridge::kCloneMarkOffset;
        std::memset(mark, 0, bridge::kCloneMarkBytes);
        std::memcpy(mark, "CLONE", 5);
    }
    for (const std::size_t bank : {std::size_t{0}, bridge::kBankBytes}) {
        bridge::StoreBankCrcWords(image.data() + bank);
    }
    bridge::SealFirmwareImage(bridge::Image256K(image.data(), bridge::kImage256KBytes));
    return image;
}

Bytes MakeQzt287Resource() {
    Bytes resource = FirmwareBody(kQzt287ResourceBytes, records::kQzt287);
    constexpr std::string_view kBanner = "QZT287FW stand-in";
    std::memcpy(resource.data(), kBanner.data(), kBanner.size());
    return resource;
}

Bytes MakeMfgLoader(const bridge::MfgLoader& loader) {
    std::uint8_t seed = 0;
    for (const char c : loader.name) {
        seed = static_cast<std::uint8_t>(seed * 31 + static_cast<std::uint8_t>(c));
    }
    Bytes resource = FirmwareBody(loader.bytes, seed);
    std::copy(loader.name.begin(), loader.name.end(), resource.begin());
    return resource;
}

}  // namespace fwmaker
