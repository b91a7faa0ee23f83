#include "bridge/flash_firmware_check.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>

#include "bridge/chip_info_commands.h"
#include "bridge/firmware_signature.h"
#include "bridge/flash_channel_commands.h"
#include "bridge/taskfile_commands.h"
#include "records/chip_traits.h"
#include "records/firmware_info.h"

namespace bridge {
namespace {

using records::ChipType;
using records::FirmwareCheck;

// A firmware flag: one bit of the 4 bytes read at a bridge address.
struct FlagBit {
    std::uint16_t address;
    std::size_t byteIndex;
    std::uint8_t mask;
};

enum class SignatureSource { BridgeMemory, SpiFlash, FlashBlock };

// Where the 10-byte signature block lies: what is read, and where in it.
struct SignaturePlace {
    SignatureSource source;
    std::uint32_t address;
    std::uint16_t readLength;
    std::size_t blockOffset;
};

constexpr std::size_t kSignatureBlockBytes = 10;
constexpr std::size_t kFlagBytes = 4;
constexpr std::uint16_t kMaxSignatureRead = 1024;

// The firmware file's magic, or the maker's own one family uses in its place.
using Magic = std::remove_const_t<decltype(kFirmwareSignatureMagic)>;
constexpr Magic kMakerMagic = {0x55, 0xAA, 'Q', 'Z'};

constexpr FlagBit k7038Bit0 = {0x7038, 2, 0x01};
constexpr FlagBit k7038Bit2 = {0x7038, 2, 0x04};
constexpr FlagBit k7038Bit4 = {0x7038, 2, 0x10};
constexpr FlagBit k70F0Bit0 = {0x70F0, 3, 0x01};

constexpr SignaturePlace kMemoryC000 = {SignatureSource::BridgeMemory, 0xC000, kSignatureBlockBytes,
                                        0};
constexpr SignaturePlace kSpiFlash4000 = {SignatureSource::SpiFlash, 0x4000, 1024, 0};
constexpr SignaturePlace kFlash1000 = {SignatureSource::FlashBlock, 0x1000, 1024, 0};
constexpr SignaturePlace kFlashBFF0 = {SignatureSource::FlashBlock, 0xBC00, 1024, 0x3F0};

// Version texts that the internal code of a family reports.
constexpr std::array<std::string_view, 1> kInternalTexts706 = {"2.00.00"};
constexpr std::array<std::string_view, 3> kInternalTexts632 = {"7.07.00.16.00", "11.19.02.16.00",
                                                               "4.10.02.16.00"};
constexpr std::array<std::string_view, 5> kInternalTexts857 = {
    "9.18.01.16.00", "12.01.02.16.00", "2.05.11.16.00", "4.08.11.16.00", "5.13.11.16.00"};
constexpr std::array<std::string_view, 1> kInternalTexts845 = {"49.48.48.49"};

// The families whose firmware is told by a flag bit, the version text and
// a signature block with the chip number; a chip's row names its family.
struct SignedFamily {
    FirmwareCheck check;
    FlagBit flag;
    std::span<const std::string_view> internalTexts = {};
    bool chipInfoFirst = false;  // a chip info block with a stepping settles it first
    SignaturePlace place;
    Magic magic = kFirmwareSignatureMagic;
    std::array<std::string_view, 2> chipNumbers = {};  // empty: the chip number of the type
};

constexpr std::array<SignedFamily, 6> kSignedFamilies = {{
    {.check = FirmwareCheck::Signed416,
     .flag = k7038Bit0,
     .place = kMemoryC000,
     .chipNumbers = {"416"}},
    {.check = FirmwareCheck::Signed706,
     .flag = k7038Bit0,
     .internalTexts = kInternalTexts706,
     .place = kSpiFlash4000,
     .magic = kMakerMagic},
    {.check = FirmwareCheck::Signed628,
     .flag = k7038Bit2,
     .place = kMemoryC000,
     .chipNumbers = {"628"}},
    {.check = FirmwareCheck::Signed632,
     .flag = k7038Bit2,
     .internalTexts = kInternalTexts632,
     .place = kFlash1000,
     .chipNumbers = {"632", "631"}},
    {.check = FirmwareCheck::Signed857,
     .flag = k7038Bit4,
     .internalTexts = kInternalTexts857,
     .place = kFlash1000,
     .chipNumbers = {"857"}},
    {.check = FirmwareCheck::Signed845,
     .flag = k70F0Bit0,
     .internalTexts = kInternalTexts845,
     .chipInfoFirst = true,
     .place = kFlashBFF0,
     .chipNumbers = {"845"}},
}};

constexpr std::string_view kQzt939InternalText = "00.00.00.01";
constexpr std::uint8_t kQzt939FirmwarePresent = 1;
constexpr std::array<std::uint8_t, 2> kRomCodeOffStates = {0, 3};  // chip types 21-24

const SignedFamily* SignedFamilyOf(FirmwareCheck check) {
    for (const SignedFamily& family : kSignedFamilies) {
        if (family.check == check) {
            return &family;
        }
    }
    return nullptr;
}

// A failed read counts as a clear flag.
bool FlagSet(const char* path, const FlagBit& flag) {
    std::array<std::uint8_t, kFlagBytes> bytes{};
    return ReadBridgeMemory(path, bytes.data(), flag.address, kFlagBytes) == 1 &&
           (bytes[flag.byteIndex] & flag.mask) != 0;
}

bool ReadSignaturePlace(const char* path, const SignaturePlace& place, std::uint8_t* buffer) {
    switch (place.source) {
        case SignatureSource::BridgeMemory:
            return ReadBridgeMemory(path, buffer, static_cast<std::uint16_t>(place.address),
                                    place.readLength) == 1;
        case SignatureSource::SpiFlash:
            return ReadSpiFlash(path, place.address, buffer, place.readLength) == 1;
        case SignatureSource::FlashBlock:
            return ReadFlashBlockDf(path, place.address, buffer, place.readLength) == 1;
    }
    return false;
}

bool SignatureFits(const SignedFamily& family, ChipType chipType,
                   std::span<const std::uint8_t> block) {
    if (!std::equal(family.magic.begin(), family.magic.end(), block.begin())) {
        return false;
    }
    const auto number = block.subspan(kSignatureChipNumberOffset, kSignatureChipNumberChars);
    const auto is = [&](std::string_view expected) {
        return !expected.empty() &&
               std::equal(expected.begin(), expected.end(), number.begin(), number.end());
    };
    return family.chipNumbers[0].empty()
               ? is(records::ChipNumberOf(chipType))
               : std::any_of(family.chipNumbers.begin(), family.chipNumbers.end(), is);
}

bool SignatureFound(const char* path, const SignedFamily& family, ChipType chipType) {
    std::array<std::uint8_t, kMaxSignatureRead> buffer{};
    if (!ReadSignaturePlace(path, family.place, buffer.data())) {
        return false;
    }
    return SignatureFits(family, chipType,
                         std::span(buffer).subspan(family.place.blockOffset, kSignatureBlockBytes));
}

bool IsOneOfTexts(std::string_view text, std::span<const std::string_view> texts) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

int CheckSignedFamily(const char* path, ChipType chipType, const SignedFamily& family,
                      std::string_view version) {
    if (!FlagSet(path, family.flag) || IsOneOfTexts(version, family.internalTexts)) {
        return 0;
    }
    if (family.chipInfoFirst) {
        std::array<std::uint8_t, kChipInfoShortBytes> block{};
        if (ReadChipInfoBlock(path, block.data(), kChipInfoShortBytes) == 1 &&
            block[kChipInfoStepping] != 0) {
            return block[kChipInfoFirmwarePresent];
        }
    }
    return SignatureFound(path, family, chipType) ? 1 : 0;
}

// Chip type 20: its chip info says so, or it reported a version other than
// that of its internal code. No version read is no evidence of firmware.
int CheckQzt939(const char* path, std::string_view version) {
    std::array<std::uint8_t, kChipInfoLongBytes> block{};
    if (ReadChipInfoBlock(path, block.data(), kChipInfoLongBytes) == 1 &&
        block[kChipInfoFirmwarePresent] == kQzt939FirmwarePresent) {
        return 1;
    }
    return !version.empty() && version != kQzt939InternalText ? 1 : 0;
}

// Chip types 21 to 25 report their state in byte 6 of the firmware info;
// -1 when it cannot be read.
int FirmwareState(const char* path) {
    records::FirmwareInfo info;
    if (ReadFirmwareInfoRecord(path, info) != 1) {
        return -1;
    }
    return info.bytes[records::kFirmwareInfoState];
}

// Chip types 21-24: not running their ROM code.
int CheckRomCodeOff(const char* path) {
    const int state = FirmwareState(path);
    return std::find(kRomCodeOffStates.begin(), kRomCodeOffStates.end(), state) !=
                   kRomCodeOffStates.end()
               ? 1
               : 0;
}

// Chip type 25: any state but 0.
int CheckStateSet(const char* path) {
    const int state = FirmwareState(path);
    return state > 0 ? 1 : 0;
}

// The checks that read no signature block. A signed family's check lands
// here only when kSignedFamilies lacks its row.
int CheckWithoutSignature(FirmwareCheck check, const char* path, std::string_view version) {
    switch (check) {
        case FirmwareCheck::Running:
            return 1;
        case FirmwareCheck::ChipInfo939:
            return CheckQzt939(path, version);
        case FirmwareCheck::RomCodeOff:
            return CheckRomCodeOff(path);
        case FirmwareCheck::StateSet:
            return CheckStateSet(path);
        case FirmwareCheck::Never:
        case FirmwareCheck::Signed416:
        case FirmwareCheck::Signed706:
        case FirmwareCheck::Signed628:
        case FirmwareCheck::Signed632:
        case FirmwareCheck::Signed857:
        case FirmwareCheck::Signed845:
            break;
    }
    return 0;
}

std::string_view VersionOf(const char* versionText) {
    if (versionText == nullptr) {
        return {};
    }
    return {versionText, strnlen(versionText, records::kFirmwareVersionChars)};
}

}  // namespace

int CheckFlashFirmware(const char* path, records::ChipType chipType, const char* versionText) {
    const std::string_view version = VersionOf(versionText);
    const FirmwareCheck check = records::ChipTraitsOf(chipType).firmwareCheck;
    if (const SignedFamily* family = SignedFamilyOf(check)) {
        return CheckSignedFamily(path, chipType, *family, version);
    }
    return CheckWithoutSignature(check, path, version);
}

}  // namespace bridge
