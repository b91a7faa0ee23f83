#include "bridge/chip_identification.h"

#include <algorithm>
#include <array>
#include <string>

#include "base/byte_order.h"
#include "bridge/chip_info_commands.h"
#include "bridge/taskfile_commands.h"
#include "records/chip_traits.h"

namespace bridge {
namespace {

using records::ChipType;
using records::Identification;
using records::RevisionRule;

constexpr char kChipCodePrefix = 'q';
constexpr std::size_t kChipNumberChars = 3;

struct RevisionTextRow {
    std::string_view text;
    ChipType chipType;
};

// Whole revision texts that refine a chip first classed 4 or 14.
constexpr std::array<RevisionTextRow, 6> kRevisionRefinements = {{
    {"q412C1", records::kQzt412C1},
    {"q416C0", records::kQzt416C0},
    {"q416E", records::kQzt416E},
    {"q416C3", records::kQzt416C3},
    {"q414A1", records::kQzt414A1},
    {"q414A3", records::kQzt414A3},
}};

// The revision is the sixth character's digit value plus 1 ("q412C1" is
// revision 2), or for "q416E" its character code plus 1, so that a text that
// ends after "q416E" is revision 1. Both wrap at 8 bits, as the firmware-file
// check turns the revision back into that character.
enum class RevisionFrom { Digit, Code };

struct RevisionPrefixRow {
    std::string_view prefix;
    ChipType chipType;
    RevisionFrom revisionFrom;
};

// Leading characters that name type and revision; the first match wins, so
// "q414A3" comes before "q414A".
constexpr std::array<RevisionPrefixRow, 5> kRevisionPrefixes = {{
    {"q412C", records::kQzt412, RevisionFrom::Digit},
    {"q416C", records::kQzt416, RevisionFrom::Digit},
    {"q416E", records::kQzt416E, RevisionFrom::Code},
    {"q414A3", records::kQzt414A3, RevisionFrom::Digit},
    {"q414A", records::kQzt414A1, RevisionFrom::Digit},
}};
constexpr std::size_t kRevisionCharacter = 5;
constexpr std::uint8_t kRevisionWithoutText = 1;  // RevisionRule::FromTextElseOne

// Chips that name themselves, by the INQUIRY chip code ('q' and the chip
// number) or by the chip number in the firmware info.
bool NamesItself(const records::ChipTraits& traits) {
    return traits.identification == Identification::ChipNumber ||
           traits.identification == Identification::ChipNumberRefined;
}

bool RevisionFromText(RevisionRule rule) {
    return rule == RevisionRule::FromText || rule == RevisionRule::FromTextElseOne;
}

bool BytesEqual(std::span<const std::uint8_t> bytes, std::string_view text) {
    return bytes.size() == text.size() && std::equal(text.begin(), text.end(), bytes.begin());
}

// The self-naming chip whose three-character number these bytes are.
ChipType ChipTypeOfNumber(std::span<const std::uint8_t> number) {
    for (const records::ChipTraits& traits : records::ChipTraitsTable) {
        if (NamesItself(traits) && BytesEqual(number, records::ChipNumberOf(traits.chipType))) {
            return traits.chipType;
        }
    }
    return records::kChipNone;
}

// Steps past the INQUIRY code: status word, then firmware info. The revision
// is the firmware's revision digit.
ChipAndRevision IdentifyByFirmware(const char* path) {
    std::array<std::uint8_t, 2> status{};
    if (ReadBridgeStatusWord(path, status.data()) != 1) {
        return {};
    }
    records::FirmwareInfo info;
    if (ReadFirmwareInfoRecord(path, info) != 1) {
        return {ChipTypeOfStatusWord(base::GetLe16(status)), 0};
    }
    if (!HasFirmwareInfoSignature(info)) {
        return {};
    }
    const auto digit = info.bytes[records::kFirmwareInfoRevisionDigit];
    return {ChipTypeOfFirmwareInfo(info), static_cast<std::uint8_t>(digit - '0')};
}

ChipAndRevision IdentifyBySources(const char* path) {
    std::array<std::uint8_t, kInquiryBytes> inquiry{};
    if (ReadInquiryData(path, inquiry.data(), kInquiryBytes) != 1) {
        return {};
    }
    if (const ChipType byCode = ChipTypeOfInquiry(inquiry); byCode != records::kChipNone) {
        return {byCode, 0};
    }
    return IdentifyByFirmware(path);
}

ChipAndRevision ApplyRevisionText(const char* path, ChipAndRevision identified) {
    std::string text;
    if (!ReadRevisionText(path, text)) {
        if (records::ChipTraitsOf(identified.chipType).revision == RevisionRule::FromTextElseOne) {
            identified.revision = kRevisionWithoutText;
        }
        return identified;
    }
    ChipAndRevision decoded;
    return DecodeRevisionText(text, decoded) ? decoded : identified;
}

}  // namespace

records::ChipType IdentifyChip(const char* path) {
    const ChipType chipType = IdentifyBySources(path).chipType;
    if (records::ChipTraitsOf(chipType).identification != Identification::ChipNumberRefined) {
        return chipType;
    }
    std::string text;
    return ReadRevisionText(path, text) ? RefineByRevisionText(chipType, text) : chipType;
}

std::uint16_t IdentifyChipAndRevision(const char* path) {
    ChipAndRevision identified = IdentifyBySources(path);
    if (RevisionFromText(records::ChipTraitsOf(identified.chipType).revision)) {
        identified = ApplyRevisionText(path, identified);
    }
    if (records::ChipTraitsOf(identified.chipType).revision == RevisionRule::FromStepping) {
        identified.revision = static_cast<std::uint8_t>(ReadChipStepping(path));
    }
    return records::MakeChipAndRevision(identified.chipType, identified.revision);
}

records::ChipType ChipTypeOfInquiry(std::span<const std::uint8_t> inquiry) {
    if (inquiry.size() < kInquiryChipCode + kInquiryChipCodeChars) {
        return records::kChipNone;
    }
    const auto code = inquiry.subspan(kInquiryChipCode, kInquiryChipCodeChars);
    if (code[0] != kChipCodePrefix) {
        return records::kChipNone;
    }
    return ChipTypeOfNumber(code.subspan(1));
}

records::ChipType ChipTypeOfFirmwareInfo(const records::FirmwareInfo& info) {
    if (!HasFirmwareInfoSignature(info)) {
        return records::kChipNone;
    }
    return ChipTypeOfNumber(std::span<const std::uint8_t>(info.bytes)
                                .subspan(records::kFirmwareInfoChipNumber, kChipNumberChars));
}

records::ChipType ChipTypeOfStatusWord(std::uint16_t statusWord) {
    return static_cast<ChipType>(records::kLegacy414 + ((statusWord >> 5) & 3));
}

records::ChipType RefineByRevisionText(records::ChipType chipType, std::string_view text) {
    for (const RevisionTextRow& row : kRevisionRefinements) {
        if (row.text == text) {
            return row.chipType;
        }
    }
    return chipType;
}

bool DecodeRevisionText(std::string_view text, ChipAndRevision& decoded) {
    for (const RevisionPrefixRow& row : kRevisionPrefixes) {
        if (!text.starts_with(row.prefix)) {
            continue;
        }
        const char sixth = text.size() > kRevisionCharacter ? text[kRevisionCharacter] : '\0';
        const int base = row.revisionFrom == RevisionFrom::Digit ? sixth - '0' : sixth;
        decoded = {row.chipType, static_cast<std::uint8_t>(base + 1)};
        return true;
    }
    return false;
}

}  // namespace bridge
