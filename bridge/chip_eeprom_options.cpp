/*
 * Sets option bits and fields in one port's EEPROM image or configuration block, following the
 * route that the chip's traits name. ApplyChipEepromOptions first refreshes StringB from the drive
 * if asked, then takes one snapshot of the station settings and hands it to the route's helper.
 * The stepping, 705 and 706 routes also query the device at path, while the two block routes write
 * strings, standby time and drive options into the block and leave the image alone. Numbers are
 * range-checked before they are stored, so one that does not fit leaves its field untouched while
 * the other options still go in.
 */
#include "bridge/chip_eeprom_options.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <span>
#include <string_view>

#include "base/byte_order.h"
#include "bridge/chip_info_commands.h"
#include "bridge/chip_option_queries.h"
#include "bridge/drive_identity.h"
#include "bridge/string_descriptor_writer.h"
#include "bridge/taskfile_commands.h"
#include "records/bridge_device_record.h"
#include "records/chip_traits.h"
#include "records/fixed_text.h"

namespace bridge {
namespace {

namespace cb = config_block;
using records::EepromOptionRoute;
using Entry = records::EepromLayoutEntry;

// IDENTIFY serial number: bytes 20-39.
constexpr std::size_t kSerialOffset = 20;
constexpr std::size_t kSerialChars = 20;

constexpr std::uint32_t kSecondsPerMinute = 60;
constexpr std::uint32_t kSectorsPerMB = 2048;

// Image bytes the option bits sit in.
constexpr std::size_t kOptions10 = 10;
constexpr std::size_t kOptions11 = 11;
constexpr std::size_t kOptions45 = 45;
constexpr std::size_t kOptions46 = 46;
constexpr std::size_t kOptions47 = 47;
constexpr std::size_t kOptions83 = 83;
constexpr std::size_t kOptions117 = 117;
constexpr std::size_t kOddSize118 = 118;  // 4 bytes, big-endian
constexpr std::size_t kOptions124 = 124;

// What the station settings give this port.
struct StationOptions {
    std::int32_t multiSector = 0;  // 0, 1 or 2
    bool over2Tb = false;
    bool pwMode = false;
    bool wdHdd = false;
    bool reu = false;
};

// The values are matched to StationOptions by position, so their order here must follow the order
// of its fields. Each setting is loaded once, which keeps a port's options steady even if a
// setting changes while they are applied.
StationOptions ReadStationOptions() {
    return {records::EnMultiSec.load(), records::EnOver2TBMulLun.load() != 0,
            records::QZ845PWMode.load() != 0, records::QZT705WDHDD.load() != 0,
            records::QZT705REU.load() != 0};
}

// value x factor when it fits 32 bits and value is not negative.
std::optional<std::uint32_t> Scaled(std::int32_t value, std::uint32_t factor) {
    // The sign is tested first because a negative value would turn into a huge unsigned one. The
    // product is formed in 64 bits so that it cannot wrap before the comparison: with factor 2048,
    // 2097151 still fits, while 2097152 gives exactly 2^32 and is refused.
    if (value < 0 ||
        static_cast<std::uint64_t>(value) * factor > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value) * factor;
}

// Writes four bytes from at on. The index is not checked, so the caller must pass a place with
// four bytes left in the span.
void PutBe32(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t value) {
    base::PutBe32(&bytes[at], value);
}

// When IDENTIFY does not read, the function returns early and StringB keeps the text it had.
void SerialFromDrive(const char* path, records::ChipType chipType,
                     records::ProductionSettings& settings) {
    std::array<std::uint8_t, records::kIdentifyDataBytes> identify{};
    if (ReadIdentifyData(path, identify.data(), UsesSatIdentify(chipType) ? 1 : 0) == 0) {
        return;
    }
    // One byte more than the serial number's width, so the text is terminated even when all 20
    // characters are used.
    char serial[kSerialChars + 1] = {};
    CopyAtaString(identify.data(), serial, kSerialOffset, kSerialChars);
    records::CopyText(settings.StringB, serial);
}

// The order of the tests matters: 13, 14, 48 and everything from 49 up have their own cases before
// the general one from 10 up. Stepping 20 on an advanced-format drive gets bit 2 of byte 117, and
// without advanced format nothing. From 49 up the drive's format plays no part.
void ApplyByStepping(const char* path, EepromBytes image, const StationOptions& options) {
    const int s = ReadChipStepping(path);
    const bool advanced = HasAdvancedFormat(path, 0) != 0;
    if (options.multiSector != 0) {
        if (s == 13) {
            image[kOptions117] |= 0x04;
        } else if (s == 14) {
            image[kOptions83] &= 0x3F;
        } else if (s >= 49) {
            image[kOptions83] |= 0x10;
            image[kOptions10] |= 0x01;
        } else if (s == 48 && advanced) {
            image[kOptions83] |= 0x10;
        } else if (s >= 10 && advanced) {
            image[kOptions117] |= 0x04;
        }
    } else if (s == 13) {
        // With multi-sector off, stepping 13 loses the bit it would gain above. Every other
        // stepping gets the top two bits of byte 83, the ones stepping 14 loses when multi-sector
        // is on.
        image[kOptions117] &= 0xFB;
    } else {
        image[kOptions83] |= 0xC0;
    }
    // The over-2 TB setting picks which steppings get this bit: 48 and 49 when it is off, 50 when
    // it is on. For other steppings the bit stays as the image has it.
    if (!options.over2Tb ? (s == 48 || s == 49) : s == 50) {
        image[kOptions11] |= 0x10;
    }
}

// Byte 83 bit 4 is set while multi-sector transfers are off.
void ApplyMultiSector83(EepromBytes image, const StationOptions& options) {
    if (options.multiSector == 0) {
        image[kOptions83] |= 0x10;
    } else {
        image[kOptions83] &= 0xEF;
    }
}

void ApplyQzt705(const char* path, EepromBytes image, const StationOptions& options) {
    if (options.reu) {
        // Replaces the whole byte, so whatever the image held in byte 117 is lost.
        image[kOptions117] = BuildOptionByte703B(path);
    }
    // Bit 0 goes in only if the low six bits are all zero: 0xC0 becomes 0xC1, while 0x05 stays. A
    // second call finds bit 0 set and changes nothing.
    if (QueryChipOption70C8(path) == 1 && (image[kOptions45] & 0x3F) == 0) {
        image[kOptions45] |= 0x01;
    }
    if (options.wdHdd) {
        image[kOptions124] |= 0x01;
    }
    ApplyMultiSector83(image, options);
}

// The multi-sector bit and byte 117 are written before the size is checked, so they are in place
// even when the result is kOptionOutOfRange.
int ApplyQzt706(const char* path, EepromBytes image, const StationOptions& options,
                std::int32_t oddSize) {
    if (options.reu) {
        image[kOptions117] = BuildOptionByte703B(path);
    }
    ApplyMultiSector83(image, options);
    // Zero means no size is given, and bytes 118 to 121 keep what the image holds.
    if (oddSize == 0) {
        return kOptionsApplied;
    }
    const auto sectors = Scaled(oddSize, kSectorsPerMB);
    if (!sectors) {
        return kOptionOutOfRange;
    }
    // A size of 700 MB is 1433600 sectors, stored as 00 15 E0 00.
    PutBe32(image, kOddSize118, *sectors);
    return kOptionsApplied;
}

void ApplyQzt857(EepromBytes image, const StationOptions& options) {
    // Bits 1 and 2 are cleared first and rebuilt from the settings, so older values in the image
    // do not survive. Bit 2 is inverted: it is set while over-2 TB is off.
    image[kOptions47] &= 0xF9;
    if (!options.over2Tb) {
        image[kOptions47] |= 0x04;
    }
    if (options.pwMode) {
        image[kOptions47] |= 0x02;
    }
    // A multi-sector value other than 0, 1 or 2 leaves bit 7 of byte 46 as it was.
    if (options.multiSector == 0) {
        image[kOptions46] &= 0x7F;
    } else if (options.multiSector == 1 || options.multiSector == 2) {
        image[kOptions46] |= 0x80;
    }
}

// Both states of each setting are written, so the result does not depend on what these bits held
// before. Byte 83 bit 4 has the opposite sense to ApplyMultiSector83: here it is set while
// multi-sector is on.
void ApplyQzt414A3(EepromBytes image, const StationOptions& options) {
    if (options.multiSector == 0) {
        image[kOptions10] &= 0xFE;
        image[kOptions83] &= 0xEF;
    } else {
        image[kOptions10] |= 0x01;
        image[kOptions83] |= 0x10;
    }
    if (options.over2Tb) {
        image[kOptions11] |= 0x10;
    } else {
        image[kOptions11] &= 0xEF;
    }
}

// The drive identity fields are fixed-width (no terminator when full): they
// fit their places in the block exactly.
static_assert(sizeof(records::ProductionSettings::inquiryVendor) == cb::kHddVendorBytes);
static_assert(sizeof(records::ProductionSettings::inquiryProduct) == cb::kHddProductBytes);

// text cut to the area, the rest of the area zero.
void PutZeroPadded(ConfigBlock256& block, std::size_t at, std::size_t size, std::string_view text) {
    // The area from at to at + size must lie inside the block, as subspan does not check it.
    // Clearing it first keeps the tail of a longer earlier text from showing behind a shorter one,
    // and a text that fills the area gets no terminator.
    const auto area = std::span(block).subspan(at, size);
    std::fill(area.begin(), area.end(), std::uint8_t{0});
    std::copy_n(text.begin(), std::min(text.size(), area.size()), area.begin());
}

// StringA, or with Map to HDD String the drive's INQUIRY vendor and product,
// each in its own place: an empty one leaves its place zero.
void PutManufacturerText(const records::ProductionSettings& settings, ConfigBlock256& block) {
    if (settings.MapToHDName == 0) {
        PutZeroPadded(block, cb::kManufacturerText, cb::kManufacturerTextBytes,
                      records::FieldText(settings.StringA));
        return;
    }
    PutZeroPadded(block, cb::kHddVendorText, cb::kHddVendorBytes,
                  records::FieldText(settings.inquiryVendor));
    PutZeroPadded(block, cb::kHddProductText, cb::kHddProductBytes,
                  records::FieldText(settings.inquiryProduct));
}

// Manufacturer index, manufacturer text and the third string StringC, cut to
// what the layout's manufacturer descriptor holds so that it never runs into
// the descriptor after it.
void PutBlockStrings(const records::ProductionSettings& settings, ConfigBlock256& block) {
    block[cb::kManufacturerIndex] = kIndexManufacturer;
    PutManufacturerText(settings, block);

    // The range is cleared before the descriptor is written, so nothing of a longer earlier
    // StringC remains in it.
    std::fill(block.begin() + cb::kStringCClearFirst, block.begin() + cb::kStringCClearEnd,
              std::uint8_t{0});
    // A negative layout value becomes 0 before the cast, which would otherwise turn it into a huge
    // size. With a layout maximum of 24, a StringC of 40 characters is cut to 24; with a maximum
    // of 50, kStringCMaxChars holds it to 30.
    const auto layoutMax = std::max(settings.EepromLayout[Entry::manufacturerMaxChars], 0);
    const std::size_t maxChars = std::min(kStringCMaxChars, static_cast<std::size_t>(layoutMax));
    const std::string_view stringC = records::FieldText(settings.StringC);
    const auto offset = std::max(settings.EepromLayout[Entry::manufacturerOffset], 0);
    PutStringDescriptor(stringC, maxChars, std::span(block).first(kEepromBytes),
                        static_cast<std::size_t>(offset), std::min(stringC.size(), maxChars), false,
                        settings.TableType);
}

// Zero minutes switches standby off by clearing both the enable bit and the seconds, so no old
// time stays behind.
int PutStandbyTime(std::int32_t minutes, ConfigBlock256& block) {
    if (minutes == 0) {
        block[cb::kStandbyFlags] &= static_cast<std::uint8_t>(~cb::kStandbyEnabledBit);
        PutBe32(block, cb::kStandbySeconds, 0);
        return kOptionsApplied;
    }
    // The check comes before any write, so a refused time leaves flag, option and seconds as they
    // were. Ten minutes are stored as 600 seconds, 00 00 02 58.
    const auto seconds = Scaled(minutes, kSecondsPerMinute);
    if (!seconds) {
        return kOptionOutOfRange;
    }
    block[cb::kStandbyOption] = 0;
    block[cb::kStandbyFlags] |= cb::kStandbyEnabledBit;
    PutBe32(block, cb::kStandbySeconds, *seconds);
    return kOptionsApplied;
}

// Multi-sector transfers and LUNs over 2 TB do not go together: with both
// set, this port gets neither (the station settings stay as they are).
int PutBlockDriveOptions(const StationOptions& options, std::int32_t oddSize,
                         ConfigBlock256& block) {
    const bool both = options.multiSector != 0 && options.over2Tb;
    if (options.multiSector != 0 && !both) {
        block[cb::kDriveOptions] |= cb::kMultiSectorBit;
    }
    if (options.over2Tb && !both) {
        block[cb::kDriveOptions] |= cb::kOver2TbBit;
    }
    if (oddSize == 0) {
        return kOptionsApplied;
    }
    // The odd-size bit is set only after the sector count has proved to fit, so a refused size
    // never sets the bit. The bits chosen above stay in either case.
    const auto sectors = Scaled(oddSize, kSectorsPerMB);
    if (!sectors) {
        return kOptionOutOfRange;
    }
    block[cb::kDriveOptions] |= cb::kOddSizeBit;
    PutBe32(block, cb::kOddSectors, *sectors);
    return kOptionsApplied;
}

// Only the value 1 turns the bit on here; 2 clears it, unlike in PutBlockDriveOptions, where any
// value but 0 counts as on. The over-2 TB setting is not consulted.
void PutBlockMultiSectorOne(const StationOptions& options, ConfigBlock256& block) {
    if (options.multiSector == 1) {
        block[cb::kDriveOptions] |= cb::kMultiSectorBit;
    } else {
        block[cb::kDriveOptions] &= static_cast<std::uint8_t>(~cb::kMultiSectorBit);
    }
}

// Gives the first result that is not kOptionsApplied. Both arguments are evaluated before the
// call, so a failed standby time does not keep the drive options from being written.
int Worst(int a, int b) {
    return a != kOptionsApplied ? a : b;
}

}  // namespace

int ApplyChipEepromOptions(const char* path, records::ChipType chipType,
                           records::ProductionSettings& settings, EepromBytes image,
                           ConfigBlock256& block) {
    // Done ahead of the route, so StringB is updated even for chip types that take no options at
    // all.
    if (settings.StrBFromHDSN != 0) {
        SerialFromDrive(path, chipType, settings);
    }
    const StationOptions options = ReadStationOptions();
    switch (records::ChipTraitsOf(chipType).eepromOptions) {
        case EepromOptionRoute::None:
            return kOptionsApplied;
        case EepromOptionRoute::ByStepping:
            ApplyByStepping(path, image, options);
            return kOptionsApplied;
        case EepromOptionRoute::Qzt857:
            ApplyQzt857(image, options);
            return kOptionsApplied;
        case EepromOptionRoute::Qzt414A3:
            ApplyQzt414A3(image, options);
            return kOptionsApplied;
        case EepromOptionRoute::Qzt705:
            ApplyQzt705(path, image, options);
            return kOptionsApplied;
        case EepromOptionRoute::Qzt706:
            return ApplyQzt706(path, image, options, settings.ODDSize);
        case EepromOptionRoute::BlockFull:
            PutBlockStrings(settings, block);
            return Worst(PutStandbyTime(settings.StandbyTimer, block),
                         PutBlockDriveOptions(options, settings.ODDSize, block));
        case EepromOptionRoute::BlockMultiSectorOne:
            // The strings and the multi-sector bit go in first, so a standby time out of range
            // changes only the result and not these.
            PutBlockStrings(settings, block);
            PutBlockMultiSectorOne(options, block);
            return PutStandbyTime(settings.StandbyTimer, block);
    }
    // Reached only by a route value that matches none of the cases; nothing is applied then.
    return kOptionsApplied;
}

}  // namespace bridge
