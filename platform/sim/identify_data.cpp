/*
 * Builds the 512-byte identify answer of a simulated drive and reads its fields back. The builder
 * starts from zeroed bytes, fills the fields both drive kinds share, adds capacity and sector size
 * for non-ATAPI drives only, and closes with the checksum. Writers and readers go through the same
 * word-to-byte mapping, so a field written here reads back with the matching reader. Any change to
 * the bytes after the checksum is set makes the validity check fail.
 */
#include "platform/sim/identify_data.h"

#include <algorithm>
#include <numeric>

#include "base/byte_order.h"

namespace sim {
namespace {

namespace w = identify_word;

// Legacy geometry the drives still report: 16 heads, 63 sectors per track,
// cylinders capped at 16383.
constexpr std::uint16_t kHeads = 16;
constexpr std::uint16_t kSectorsPerTrack = 63;
constexpr std::uint16_t kMaxCylinders = 16383;

constexpr std::uint16_t kCapabilitiesAta = 0x0300;    // LBA and DMA
constexpr std::uint16_t kCapabilitiesAtapi = 0x0F00;  // LBA, DMA, IORDY
constexpr std::uint16_t kMajorVersionAta8 = 0x01F0;   // ATA/ATAPI-4 to ATA8
constexpr std::uint16_t kWordValid = 0x4000;          // bit 14 set, bit 15 clear
constexpr std::uint16_t kLogicalSectorLong = 0x1000;  // word 106: logical sector > 256 words

// Words are little-endian, and a value of several words starts with its low
// word: one little-endian field in all.
std::uint8_t* WordBytes(IdentifyData& data, int word) {
    return data.data() + static_cast<std::size_t>(word) * 2;
}

const std::uint8_t* WordBytes(const IdentifyData& data, int word) {
    return data.data() + static_cast<std::size_t>(word) * 2;
}

void PutWord(IdentifyData& data, int word, std::uint16_t value) {
    base::PutLe16(WordBytes(data, word), value);
}

// ATA strings: space padded, first character in the high byte of each word.
void PutText(IdentifyData& data, int firstWord, int words, const std::string& text) {
    // Longer text is cut without notice: a serial keeps its first 20 characters, a firmware
    // revision its first 8.
    std::string padded = text.substr(0, static_cast<std::size_t>(words) * 2);
    padded.resize(static_cast<std::size_t>(words) * 2, ' ');
    for (int i = 0; i < words; ++i) {
        const auto high = static_cast<std::uint8_t>(padded[static_cast<std::size_t>(i) * 2]);
        const auto low = static_cast<std::uint8_t>(padded[static_cast<std::size_t>(i) * 2 + 1]);
        // The text AB becomes the word 0x4142, which little-endian storage lays down as 42 41;
        // that is where the swapped characters come from.
        PutWord(data, firstWord + i, static_cast<std::uint16_t>(high << 8 | low));
    }
}

void PutCapacity(IdentifyData& data, const DriveSpec& drive) {
    // One cylinder holds 16 * 63 = 1008 sectors, so a drive of 1,000,000 sectors reports 992. From
    // 16383 * 1008 = 16,514,064 sectors on, the value stays at the cap and no longer tells the
    // size.
    const std::uint64_t cylinders = drive.sectors / (kHeads * kSectorsPerTrack);
    PutWord(data, w::kCylinders,
            static_cast<std::uint16_t>(std::min<std::uint64_t>(cylinders, kMaxCylinders)));
    PutWord(data, w::kHeads, kHeads);
    PutWord(data, w::kSectorsPerTrack, kSectorsPerTrack);
    // Saturates instead of truncating, so a large drive shows 0x0FFFFFFF here and its true count
    // only in the 48-bit field.
    const auto lba28 =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(drive.sectors, kLba28MaxSectors));
    base::PutLe32(WordBytes(data, w::kLba28Sectors), lba28);
    base::PutLe64(WordBytes(data, w::kLba48Sectors), drive.sectors);
}

void PutSectorSize(IdentifyData& data, std::uint32_t sectorSize) {
    // With word 106 lacking the long-sector bit, the size in words 117-118 is left zero.
    if (sectorSize <= 512) {
        PutWord(data, w::kSectorSizeInfo, kWordValid);
        return;
    }
    // The field counts 16-bit words, not bytes: 4096-byte sectors are stored as 2048.
    const std::uint32_t words = sectorSize / 2;
    PutWord(data, w::kSectorSizeInfo, kWordValid | kLogicalSectorLong);
    base::PutLe32(WordBytes(data, w::kLogicalSectorWords), words);
}

// Word 255: signature A5 in the low byte, and a high byte that makes all 512
// bytes sum to 0 modulo 256.
void PutIntegrity(IdentifyData& data) {
    data[510] = kIntegritySignature;
    // Covers the first 511 bytes, so the signature must already be in place. A sum ending in 0x34
    // gives 0xCC; one ending in 0x00 gives 0x100, which the cast turns into 0.
    const unsigned sum = std::accumulate(data.begin(), data.begin() + 511, 0u);
    data[511] = static_cast<std::uint8_t>(0x100 - (sum & 0xFF));
}

}  // namespace

IdentifyData BuildIdentifyData(const DriveSpec& drive) {
    IdentifyData data{};
    const bool atapi = drive.kind == DriveKind::Atapi;
    PutWord(data, w::kGeneralConfig, atapi ? kGeneralConfigAtapi : kGeneralConfigAta);
    PutText(data, w::kSerial, 10, drive.serial);
    PutText(data, w::kFirmware, 4, drive.firmware);
    PutText(data, w::kModel, 20, drive.model);
    PutWord(data, w::kCapabilities, atapi ? kCapabilitiesAtapi : kCapabilitiesAta);
    PutWord(data, w::kMajorVersion, kMajorVersionAta8);
    if (!atapi) {
        PutCapacity(data, drive);
        PutWord(data, w::kCommandSet2, kWordValid | kLba48Supported);
        PutWord(data, w::kCommandSet2Enabled, kLba48Supported);
        PutSectorSize(data, drive.sectorSize);
        // The override replaces word 106 alone; words 117-118 keep what the sector size gave, so
        // the two can be made to disagree.
        if (drive.word106) {
            PutWord(data, w::kSectorSizeInfo, *drive.word106);
        }
    }
    // Has to come last, since it sums everything written above.
    PutIntegrity(data);
    return data;
}

std::uint16_t IdentifyWord(const IdentifyData& data, int word) {
    return base::GetLe16(WordBytes(data, word));
}

std::string IdentifyText(const IdentifyData& data, int firstWord, int words) {
    std::string text;
    for (int i = 0; i < words; ++i) {
        const std::uint16_t value = IdentifyWord(data, firstWord + i);
        text += static_cast<char>(value >> 8);
        text += static_cast<char>(value & 0xFF);
    }
    // The explicit length 2 keeps the NUL in the set; without it the string would end after the
    // space.
    const auto end = text.find_last_not_of(std::string(" \0", 2));  // padding of either kind
    return end == std::string::npos ? std::string{} : text.substr(0, end + 1);
}

std::uint64_t IdentifyLba48Sectors(const IdentifyData& data) {
    return base::GetLe64(WordBytes(data, identify_word::kLba48Sectors));
}

std::uint32_t IdentifyLba28Sectors(const IdentifyData& data) {
    return base::GetLe32(WordBytes(data, identify_word::kLba28Sectors));
}

bool IdentifyChecksumValid(const IdentifyData& data) {
    const unsigned sum = std::accumulate(data.begin(), data.end(), 0u);
    // The signature is tested as well because a buffer of zeros also sums to 0.
    return data[510] == kIntegritySignature && (sum & 0xFF) == 0;
}

}  // namespace sim
