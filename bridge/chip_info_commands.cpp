/*
 * Asks a bridge about its own chip with fixed vendor CDBs and decodes the replies into a stepping,
 * a revision text or yes/no answers. The Read functions that take a caller's buffer hand the
 * transport's result straight back. The functions above them read into zeroed storage of their
 * own, go on only when the result is exactly 1, and pass the bytes to decoders that do no I/O.
 * Nothing is cached between calls.
 */
#include "bridge/chip_info_commands.h"

#include <algorithm>
#include <array>

#include "bridge/scsi_transport.h"
#include "bridge/taskfile_commands.h"
#include "records/chip_traits.h"

namespace bridge {
namespace {

using Cdb = std::array<std::uint8_t, kVendorCdbLength>;

// E0 F4 E7 00 00 00 00 00 00 00 00 00: firmware info, 16 bytes in.
constexpr Cdb kFirmwareInfoCdb = {0xE0, 0xF4, 0xE7};
// FF 04 30 08 00 00 00 00 00 00 00 00: chip revision text, 40 bytes in.
constexpr Cdb kRevisionCdb = {0xFF, 0x04, 0x30, 0x08};

// FF 04 A0 L 00 00 00 00 00 00 00 00: chip info block of L bytes.
Cdb ChipInfoCdb(std::uint8_t length) {
    // The bytes not listed are zero-initialised, so a length of 20 gives FF 04 A0 14 and eight
    // zeros.
    return {0xFF, 0x04, 0xA0, length};
}

struct SteppingCode {
    std::uint8_t code;
    int stepping;
};

// Codes whose stepping does not follow byte 8 - 0xA0.
constexpr std::array<SteppingCode, 2> kSteppingExceptions = {{{0xC2, 13}, {0xC4, 14}}};
// Equals 0xD2 - 0xA0, the sub-stepping put through the usual subtraction; code 0xAB by itself
// would give 11.
constexpr int kSteppingAbD2 = 50;

constexpr std::uint8_t kVersion2Major = 2;
constexpr std::uint8_t kVersion2Minor = 0;

}  // namespace

int ReadFirmwareInfo(const char* path, std::uint8_t* buffer, std::uint32_t length,
                     std::uint32_t* transferred) {
    return SendScsiCommandIn(path, kFirmwareInfoCdb.data(), kVendorCdbLength, buffer, length,
                             transferred);
}

int ReadChipRevisionString(const char* path, std::uint8_t* buffer, std::uint32_t length) {
    return SendScsiCommandIn(path, kRevisionCdb.data(), kVendorCdbLength, buffer, length);
}

int ReadChipInfoBlock(const char* path, std::uint8_t* buffer, std::uint8_t length) {
    // The CDB and the transport get the same length, so the size asked for is the size expected.
    // It travels in one CDB byte, hence the 8-bit parameter.
    const Cdb cdb = ChipInfoCdb(length);
    return SendScsiCommandIn(path, cdb.data(), kVendorCdbLength, buffer, length);
}

std::uint8_t ReadChipInfoByte8(const char* path, std::uint8_t* buffer, std::uint8_t length) {
    if (ReadChipInfoBlock(path, buffer, length) != 1) {
        return 0;
    }
    return ChipInfoByte({buffer, length}, kChipInfoStepping);
}

int ReadChipStepping(const char* path) {
    std::array<std::uint8_t, kChipInfoShortBytes> block{};
    if (ReadChipInfoBlock(path, block.data(), kChipInfoShortBytes) != 1) {
        // Code 0xA0 also decodes to 0, so a 0 by itself does not prove a failed read.
        return 0;
    }
    return SteppingOfChipInfo(block);
}

int IsQZT287SteppingD2(const char* path, records::ChipType chipType) {
    if (!records::ChipTraitsOf(chipType).steppingD2) {
        return 0;
    }
    std::array<std::uint8_t, kChipInfoShortBytes> block{};
    if (ReadChipInfoBlock(path, block.data(), kChipInfoShortBytes) != 1) {
        return 0;
    }
    // Plain indexing is in range here: the array has 20 bytes and the highest index used is 18.
    return block[kChipInfoStepping] == kSteppingCodeAB &&
                   block[kChipInfoSubStepping] == kSubSteppingD2
               ? 1
               : 0;
}

int IsFirmwareInfoVersion2(const char* path) {
    records::FirmwareInfo info;
    if (ReadFirmwareInfoRecord(path, info) != 1) {
        // A failed read counts as "not version 2", so DownloadToRunningState then goes on without
        // its erase.
        return 0;
    }
    return info.bytes[records::kFirmwareInfoVersion0] == kVersion2Major &&
                   info.bytes[records::kFirmwareInfoVersion1] == kVersion2Minor
               ? 1
               : 0;
}

int ReadFirmwareInfoRecord(const char* path, records::FirmwareInfo& info,
                           std::uint32_t* transferred) {
    info.bytes.fill(0);
    // A local count lets callers omit transferred, and sets theirs on failure too.
    std::uint32_t moved = 0;
    const int result =
        ReadFirmwareInfo(path, info.bytes.data(), records::kFirmwareInfoBytes, &moved);
    if (transferred != nullptr) {
        *transferred = moved;
    }
    return result;
}

bool ReadRevisionText(const char* path, std::string& text) {
    std::array<std::uint8_t, kRevisionReplyBytes> reply{};
    if (ReadChipRevisionString(path, reply.data(), kRevisionReplyBytes) != 1) {
        return false;
    }
    // Reached only after a good read, so text keeps its old value on failure.
    text = RevisionTextOf(reply);
    return true;
}

bool HasFirmwareInfoSignature(const records::FirmwareInfo& info) {
    return info.bytes[records::kFirmwareInfoSignature] == records::kFirmwareInfoSignature0 &&
           info.bytes[records::kFirmwareInfoSignature + 1] == records::kFirmwareInfoSignature1;
}

std::string RevisionTextOf(std::span<const std::uint8_t> reply) {
    // span::first must not be asked for more than the span holds, hence the min; an empty reply
    // gives an empty string. Without a NUL among the first 8 bytes, all 8 are kept.
    const auto head = reply.first(std::min(reply.size(), kRevisionTextChars));
    const auto end = std::find(head.begin(), head.end(), std::uint8_t{0});
    return {head.begin(), end};
}

int SteppingOfChipInfo(std::span<const std::uint8_t> block) {
    const std::uint8_t code = ChipInfoByte(block, kChipInfoStepping);
    // Tested before the subtraction, which would otherwise answer 11 for this pair as it does for
    // 0xAB with another sub-stepping.
    if (code == kSteppingCodeAB && ChipInfoByte(block, kChipInfoSubStepping) == kSubSteppingD2) {
        return kSteppingAbD2;
    }
    // Subtraction would give 34 for 0xC2 and 36 for 0xC4; the table gives 13 and 14.
    for (const SteppingCode& exception : kSteppingExceptions) {
        if (exception.code == code) {
            return exception.stepping;
        }
    }
    // Signed on purpose of the range: codes below 0xA0 come out negative, and an empty block, read
    // as code 0, gives -160.
    return static_cast<int>(code) - kSteppingBase;
}

std::uint8_t ChipInfoByte(std::span<const std::uint8_t> block, std::size_t index) {
    return index < block.size() ? block[index] : 0;
}

}  // namespace bridge
