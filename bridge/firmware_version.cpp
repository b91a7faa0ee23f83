#include "bridge/firmware_version.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "bridge/chip_info_commands.h"
#include "bridge/register_tests.h"
#include "records/chip_traits.h"

namespace bridge {
namespace {

using records::ChipType;

using records::VersionForm;

constexpr std::string_view kFixedVersionText = "  --.--.--";

// The numbers of a version text: which reply bytes, and whether the first one
// is also printed with two digits at least (the others always are).
struct VersionLayout {
    std::size_t count;
    std::array<std::size_t, 5> bytes;
    bool firstPadded;
};

constexpr VersionLayout kOldAndNewLayout = {5, {6, 7, 12, 13, 14}, false};
constexpr VersionLayout kNewFourLayout = {4, {12, 13, 14, 15}, true};
constexpr VersionLayout kNewThreeLayout = {3, {12, 13, 14}, false};
constexpr VersionLayout kOldTwoLayout = {2, {6, 7}, false};
constexpr std::uint32_t kOldReplyBytes = 12;
constexpr std::size_t kProbedByte = 14;

VersionForm VersionFormOf(ChipType chipType) {
    return records::ChipTraitsOf(chipType).versionForm;
}

// "%d" or "%.2d" of one byte.
void AppendNumber(std::string& out, std::uint8_t value, bool padded) {
    if (padded && value < 10) {
        out += '0';
    }
    out += std::to_string(value);
}

std::string PrintLayout(const VersionLayout& layout, std::span<const std::uint8_t> bytes) {
    std::string out;
    for (std::size_t i = 0; i < layout.count; ++i) {
        if (i > 0) {
            out += '.';
        }
        AppendNumber(out, bytes[layout.bytes[i]], i > 0 || layout.firstPadded);
    }
    return out;
}

std::string VersionTextOf(VersionForm form, const records::FirmwareInfo& info,
                          std::uint32_t transferred, bool flipLastBit) {
    switch (form) {
        case VersionForm::Fixed:
            return std::string(kFixedVersionText);
        case VersionForm::OldAndNew:
            return PrintLayout(kOldAndNewLayout, info.bytes);
        case VersionForm::OldAndNewProbed: {
            auto bytes = info.bytes;
            bytes[kProbedByte] ^= flipLastBit ? 1 : 0;
            return PrintLayout(kOldAndNewLayout, bytes);
        }
        case VersionForm::NewFour:
            return PrintLayout(kNewFourLayout, info.bytes);
        case VersionForm::ByLength:
            break;
    }
    return PrintLayout(transferred > kOldReplyBytes ? kNewThreeLayout : kOldTwoLayout, info.bytes);
}

// Copies as much of the text as the field holds with its NUL; the rest of
// the field reads as NULs.
void StoreCut(std::string_view printed, FirmwareVersionText text) {
    std::fill(text.begin(), text.end(), '\0');
    const std::size_t kept = std::min(printed.size(), text.size() - 1);
    std::copy_n(printed.begin(), kept, text.begin());
}

}  // namespace

int GetBridgeFirmwareVersion(records::ChipType chipType, const char* path,
                             FirmwareVersionText text) {
    records::FirmwareInfo info;
    std::uint32_t transferred = 0;
    if (ReadFirmwareInfoRecord(path, info, &transferred) != 1) {
        return 0;
    }
    if (!HasFirmwareInfoSignature(info)) {
        return 1;
    }
    // The probe writes the register: ask it only where the text depends on it.
    const bool flip =
        VersionFormOf(chipType) == VersionForm::OldAndNewProbed && ProbeRegister506A(path) != 0;
    FormatFirmwareVersion(chipType, info, transferred, flip, text);
    return 1;
}

void FormatFirmwareVersion(records::ChipType chipType, const records::FirmwareInfo& info,
                           std::uint32_t transferred, bool flipLastBit, FirmwareVersionText text) {
    StoreCut(VersionTextOf(VersionFormOf(chipType), info, transferred, flipLastBit), text);
}

}  // namespace bridge
