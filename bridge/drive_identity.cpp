/*
 * Turns raw IDENTIFY and INQUIRY data into sector counts, capacities, names and firmware
 * revisions, and answers a few questions about volumes and the Windows version. The device
 * functions read a block into a local buffer and pass it to a decoder that does no I/O, such as
 * IdentifySectorCount or CopyAtaString, which also serves data the caller already holds. The
 * Verify functions build on the matching Read functions and give 0 both for a mismatch and for a
 * failed read. Capacity falls back to the drive geometry when IDENTIFY cannot be read.
 */
#include "bridge/drive_identity.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "base/byte_order.h"
#include "bridge/disk_queries.h"
#include "bridge/taskfile_commands.h"
#include "platform/platform.h"
#include "records/chip_traits.h"

namespace bridge {
namespace {

using IdentifyData = std::array<std::uint8_t, records::kIdentifyDataBytes>;

// IDENTIFY words the capacity rule reads.
constexpr std::size_t kLba28SectorsWord = 60;          // 2 words, low first
constexpr std::size_t kLba48SectorsWord = 100;         // 4 words, low first
constexpr std::size_t kSectorSizeWord = 106;           // physical / logical sector size
constexpr std::size_t kLogicalSectorWords = 117;       // 2 words, low first
constexpr std::uint32_t kLba28Saturated = 0x0FFFFFFF;  // "see the 48-bit count"
// Word 106 means something only with bits 15-14 = 01; bit 12 then says the
// logical sector is longer than 256 words, and words 117-118 give its length.
constexpr std::uint16_t kWordValidityMask = 0xC000;
constexpr std::uint16_t kWordValid = 0x4000;
constexpr std::uint16_t kLongLogicalSector = 0x1000;
constexpr std::uint64_t kMinLogicalSectorWords = 256;
constexpr std::uint64_t kSectorsPerMiB = 2048;  // of 512 bytes
constexpr std::uint64_t kBytesPerSector = 512;
constexpr std::uint64_t kMaxMiB = std::numeric_limits<int>::max();  // the most a capacity shows

// INQUIRY data the name check reads.
constexpr std::uint8_t kInquiryBytes = 40;
constexpr std::size_t kVendorOffset = 8;
constexpr std::size_t kVendorBytes = 8;
constexpr std::size_t kProductOffset = 16;
constexpr std::size_t kProductBytes = 16;

constexpr std::size_t kFirmwareRevisionOffset = 46;  // words 23-26
constexpr std::size_t kFirmwareRevisionChars = 8;

constexpr const char* kSystemDialogTitle = "Microsoft Windows";

// Words are little-endian and a value's low word comes first, so count words
// are one little-endian field of twice as many bytes.
std::uint64_t Words(const std::uint8_t* data, std::size_t firstWord, int count) {
    // Word 60 with a count of 2 is the 4-byte field at offset 120. The caller must keep firstWord
    // + count within the 256 words of the block.
    return base::GetLe(data + firstWord * 2, 2 * count);
}

int CappedInt(std::uint64_t value) {
    return static_cast<int>(std::min<std::uint64_t>(value, std::numeric_limits<int>::max()));
}

// "vid" -> the four characters after the letters and one separator.
int ExtractAfter(const char* text, const char* key, char (&out)[kUsbIdChars + 1]) {
    // Clearing the whole array first gives a terminated string on every path, even when the key is
    // missing or fewer than four characters follow it.
    std::fill(std::begin(out), std::end(out), '\0');
    // The search is case-sensitive and takes the first hit: "vid_1234" yields "1234", while
    // "VID_1234" is not found.
    const char* found = text != nullptr ? std::strstr(text, key) : nullptr;
    if (found == nullptr) {
        return 0;
    }
    const char* from = found + std::strlen(key);
    // When the key ends the text there is no separator to skip, and stepping on would pass the
    // terminator. The function then returns 1 with an empty result.
    if (*from != '\0') {
        ++from;  // the separator
    }
    for (std::size_t i = 0; i < kUsbIdChars && from[i] != '\0'; ++i) {
        out[i] = from[i];
    }
    return 1;
}

// Up to the first zero byte, without trailing blanks and control characters.
std::string_view InquiryField(const std::uint8_t* data, std::size_t offset, std::size_t size) {
    // The returned view points into data, so that buffer must outlive it. Leading blanks are kept.
    const char* begin = reinterpret_cast<const char*>(data) + offset;
    auto length = static_cast<std::size_t>(std::find(begin, begin + size, '\0') - begin);
    // The unsigned cast keeps bytes from 0x80 up; as signed chars they would be negative and get
    // trimmed like blanks.
    while (length > 0 && static_cast<unsigned char>(begin[length - 1]) <= ' ') {
        --length;
    }
    return {begin, length};
}

std::optional<platform::OsVersion> WindowsVersion() {
    const auto version = platform::current().system().osVersion();
    return version.isWindowsFamily ? std::optional(version) : std::nullopt;
}

// Gives 0 for a system outside the Windows family before the test sees its version numbers.
int VersionIs(bool (*test)(const platform::OsVersion&)) {
    const auto version = WindowsVersion();
    return version && test(*version) ? 1 : 0;
}

}  // namespace

std::uint64_t IdentifySectorCount(const std::uint8_t* identify) {
    if (identify == nullptr) {
        return 0;
    }
    const std::uint64_t lba28 = Words(identify, kLba28SectorsWord, 2);
    // The 28-bit field can hold no more than 0x0FFFFFFF, so a larger disk shows that value there
    // and its real count comes from words 100-103. Any other value is taken as it stands, 0
    // included.
    return lba28 == kLba28Saturated ? Words(identify, kLba48SectorsWord, 4) : lba28;
}

// Unlike its neighbours this function does not test for null, so the caller has to. Word 106 =
// 0x5000 with 2048 in words 117-118 gives 4096 bytes; a result of 0 tells the caller to assume
// 512.
std::uint64_t LongLogicalSectorBytes(const std::uint8_t* identify) {
    const auto word106 = static_cast<std::uint16_t>(Words(identify, kSectorSizeWord, 1));
    if ((word106 & kWordValidityMask) != kWordValid || (word106 & kLongLogicalSector) == 0) {
        return 0;
    }
    const std::uint64_t words = Words(identify, kLogicalSectorWords, 2);
    return words >= kMinLogicalSectorWords ? words * 2 : 0;
}

bool UsesSatIdentify(records::ChipType chipType) {
    return records::ChipTraitsOf(chipType).satIdentify;
}

int CapacityMBFromIdentify(const std::uint8_t* identify) {
    if (identify == nullptr) {
        return 0;
    }
    const std::uint64_t sectors = IdentifySectorCount(identify);
    const std::uint64_t sectorBytes = LongLogicalSectorBytes(identify);
    if (sectorBytes == 0) {
        return CappedInt(sectors / kSectorsPerMiB);
    }
    // Both divisions first, in this order: the figure the station has always shown.
    // The MiB are capped before the product, which could pass 64 bits; a capped
    // count gives a capped product all the same.
    const std::uint64_t mib = std::min<std::uint64_t>(sectors / kSectorsPerMiB, kMaxMiB);
    // A disk of 244,190,646 sectors of 4096 bytes gives 119,233 x 8 = 953,864. Multiplying before
    // dividing would give 953,869, so changing the order changes the figure shown.
    return CappedInt(mib * (sectorBytes / kBytesPerSector));
}

int GetDiskCapacityMB(const char* path, records::ChipType chipType) {
    IdentifyData identify{};
    // Only a failed read leads to the geometry size. IDENTIFY data that holds a sector count of 0
    // gives a capacity of 0.
    if (ReadIdentifyData(path, identify.data(), UsesSatIdentify(chipType) ? 1 : 0) == 0) {
        return GetDiskSizeMB(path);
    }
    return CapacityMBFromIdentify(identify.data());
}

std::uint64_t GetDeviceFreeBytes(const char* path) {
    // GetDiskLetter fills at most the first character, so the second stays 0 and ends the loop
    // below. At most one volume is therefore counted, even on a disk with several.
    char letters[2] = {};
    (void)GetDiskLetter(path, letters);  // no letter: no volume, nothing free
    std::uint64_t free = 0;
    for (const char* letter = letters; *letter != '\0'; ++letter) {
        if (const auto space = platform::current().volumes().freeSpace(*letter)) {
            free += space->freeBytesAvailable;
        }
    }
    return free;
}

int ExtractVid(const char* text, char (&out)[kUsbIdChars + 1]) {
    return ExtractAfter(text, "vid", out);
}

int ExtractPid(const char* text, char (&out)[kUsbIdChars + 1]) {
    return ExtractAfter(text, "pid", out);
}

std::optional<std::string> ReadInquiryName(const char* path) {
    std::array<std::uint8_t, kInquiryBytes> inquiry{};
    if (ReadInquiryData(path, inquiry.data(), kInquiryBytes) == 0) {
        return std::nullopt;
    }
    std::string name(InquiryField(inquiry.data(), kVendorOffset, kVendorBytes));
    // The blank is added even if a field is empty, so an expected name must contain it: vendor
    // "ACME" and product "Disk" give "ACME Disk".
    name += ' ';
    name += InquiryField(inquiry.data(), kProductOffset, kProductBytes);
    return name;
}

int VerifyInquiryName(const char* path, const char* expectedName) {
    if (expectedName == nullptr) {
        return 0;
    }
    const auto name = ReadInquiryName(path);
    // The match is exact, including case and inner blanks; only trailing blanks of each field were
    // removed before.
    return name && *name == expectedName ? 1 : 0;
}

// Extracts an ATA string, whose characters are stored swapped within each 16-bit word: the bytes
// ".1A0" become "1.0A". The buffer out needs length + 1 bytes, since the terminator comes on top
// of length. Anything asked for past the 512 data bytes reads as zero.
void CopyAtaString(const std::uint8_t* identify, char* out, std::size_t offset,
                   std::size_t length) {
    if (identify == nullptr || out == nullptr) {
        return;
    }
    std::fill(out, out + length + 1, '\0');
    const std::size_t inside = offset < records::kIdentifyDataBytes
                                   ? std::min(length, records::kIdentifyDataBytes - offset)
                                   : 0;
    if (inside > 0) {  // identify + offset may lie far past the data, even past the address space
        std::memcpy(out, identify + offset, inside);
    }
    // Stopping at i + 1 < inside leaves the last byte of an odd length where it is instead of
    // swapping it with one that was not copied.
    for (std::size_t i = 0; i + 1 < inside; i += 2) {
        std::swap(out[i], out[i + 1]);
    }
    // Without this exit, length - 1 would wrap to a huge index.
    if (length == 0) {
        return;
    }
    // The loop stops at index 0, so a field of blanks only comes out as a single blank, not as an
    // empty string.
    std::size_t last = length - 1;
    while (last > 0 && out[last] == ' ') {
        --last;
    }
    out[last + 1] = '\0';  // out[length] is already 0 when nothing was skipped
}

std::optional<std::string> ReadDriveFirmwareRevision(const char* path, int useSat) {
    IdentifyData identify{};
    if (ReadIdentifyData(path, identify.data(), useSat) == 0) {
        return std::nullopt;
    }
    char revision[kFirmwareRevisionChars + 1] = {};
    CopyAtaString(identify.data(), revision, kFirmwareRevisionOffset, kFirmwareRevisionChars);
    return std::string(revision);
}

int VerifyDriveFirmwareRevision(const char* path, const char* expectedRevision, int useSat) {
    const auto revision = ReadDriveFirmwareRevision(path, useSat);
    if (!revision) {
        return 0;
    }
    const std::string_view expected = expectedRevision != nullptr ? expectedRevision : "";
    // Only as many characters as the drive reports are compared. A drive revision "1.00" accepts
    // the expected "1.00A", but "1.0" is too short and fails.
    return expected.substr(0, revision->size()) == *revision ? 1 : 0;
}

platform::ErrorCode GetVolumeFileSystem(const char* driveLetter, char* label, std::size_t labelSize,
                                        int* kind) {
    // Set before any exit, so the caller has a defined kind even when an error code is returned.
    // The label is left untouched in that case.
    if (kind != nullptr) {
        *kind = kVolumeOther;
    }
    if (driveLetter == nullptr) {
        return platform::kErrorInvalidParameter;
    }
    const auto info = platform::current().volumes().volumeInformation(*driveLetter);
    if (!info) {
        return platform::kErrorNotReady;
    }
    if (label != nullptr && labelSize > 0) {
        // One byte is held back for the terminator: a buffer of 4 shows the label "BACKUP" as
        // "BAC".
        const std::size_t copied = std::min(info->label.size(), labelSize - 1);
        std::memcpy(label, info->label.data(), copied);
        label[copied] = '\0';
    }
    if (kind != nullptr && info->fileSystemName.find("FAT32") != std::string::npos) {
        *kind = kVolumeFat32;
    } else if (kind != nullptr && info->fileSystemName.find("NTFS") != std::string::npos) {
        *kind = kVolumeNtfs;
    }
    return platform::kErrorNone;
}

int IsWindows2000() {
    return VersionIs([](const platform::OsVersion& v) { return v.major == 5 && v.minor == 0; });
}

// Ignores the service pack, so it also gives 1 wherever IsWindowsVistaSp1 does.
int IsWindowsVista() {
    return VersionIs([](const platform::OsVersion& v) { return v.major == 6 && v.minor == 0; });
}

int IsWindowsVistaSp1() {
    return VersionIs([](const platform::OsVersion& v) {
        return v.major == 6 && v.minor == 0 && v.servicePackMajor >= 1;
    });
}

int IsWindows7OrLater() {
    // Minor numbers 1, 2 and 3 all pass, so the versions IsWindows8 accepts give 1 here as well.
    return VersionIs([](const platform::OsVersion& v) { return v.major == 6 && v.minor != 0; });
}

int IsWindows8() {
    return VersionIs([](const platform::OsVersion& v) {
        // Windows 8 is version 6.2 and Windows 8.1 is 6.3.
        return v.major == 6 && (v.minor == 2 || v.minor == 3);
    });
}

int CloseSystemPopup() {
    return platform::current().system().closeSystemDialog(kSystemDialogTitle) ? 1 : 0;
}

}  // namespace bridge
