#pragma once
// Small reads of the drive behind a bridge and of the system: the capacity
// from IDENTIFY, the free bytes of the disk's volume, the USB identifiers
// in an instance ID, the identity checks of the verification step (INQUIRY
// name, drive firmware revision, volume label and file system), the ATA
// text fields, the Windows version tests and the closing of the system
// dialog that formatting raises. No message is shown by any of them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "bridge/usb_id_text.h"
#include "platform/error_codes.h"
#include "records/chip_type.h"

namespace bridge {

// The chip types whose drive answers IDENTIFY through SAT ATA PASS-THROUGH
// rather than the vendor task-file command: 19, 20, 21, 22 and 25.
[[nodiscard]] bool UsesSatIdentify(records::ChipType chipType);

// The drive's user-addressable logical sectors: words 60-61, or words 100-103
// when 60-61 read 0x0FFFFFFF; 0 for absent data.
std::uint64_t IdentifySectorCount(const std::uint8_t* identify);
// Bytes per logical sector when word 106 is valid (bits 15-14 = 01) and names
// a long one (bit 12), from words 117-118; 0 for a 512-byte sector.
std::uint64_t LongLogicalSectorBytes(const std::uint8_t* identify);

// Capacity in MiB from the drive's IDENTIFY data; the geometry size
// (GetDiskSizeMB) when IDENTIFY cannot be read.
[[nodiscard]] int GetDiskCapacityMB(const char* path, records::ChipType chipType);
// The capacity rule on IDENTIFY data already read (512 bytes).
[[nodiscard]] int CapacityMBFromIdentify(const std::uint8_t* identify);

// Bytes available to the caller on the disk's volume; 0 without a letter.
std::uint64_t GetDeviceFreeBytes(const char* path);

// The four characters after "vid_" ("pid_") in a lower-case instance ID,
// zero-filled where the text ends first, and a NUL after them. Without a
// match out is all zeros and the result 0; with one the result is 1.
[[nodiscard]] int ExtractVid(const char* text, char (&out)[kUsbIdChars + 1]);
[[nodiscard]] int ExtractPid(const char* text, char (&out)[kUsbIdChars + 1]);

// INQUIRY's vendor and product, trailing blanks removed, joined by one
// blank; nullopt when INQUIRY fails.
std::optional<std::string> ReadInquiryName(const char* path);
// 1 when ReadInquiryName equals expectedName exactly.
[[nodiscard]] int VerifyInquiryName(const char* path, const char* expectedName);

// Copies one ATA text field (two characters a word, the first in the high
// byte) of the 512-byte IDENTIFY data into out, which must hold length + 1
// bytes; trailing blanks are removed down to the first character. out is
// always terminated. A field that does not lie inside the data is copied as
// far as it does.
void CopyAtaString(const std::uint8_t* identify, char* out, std::size_t offset, std::size_t length);

// The drive's firmware revision (words 23-26, trailing blanks removed);
// nullopt when IDENTIFY fails.
std::optional<std::string> ReadDriveFirmwareRevision(const char* path, int useSat);
// 1 when expectedRevision begins with the drive's firmware revision (words
// 23-26), so always for an empty revision; 0 when IDENTIFY fails.
[[nodiscard]] int VerifyDriveFirmwareRevision(const char* path, const char* expectedRevision,
                                              int useSat);

// The label (into label, labelSize bytes with its NUL) and the kind of file
// system of the volume with that letter: 1 FAT32, 0 NTFS, -1 any other or
// none. On failure label is left alone. Returns the error of the query.
inline constexpr int kVolumeFat32 = 1;
inline constexpr int kVolumeNtfs = 0;
inline constexpr int kVolumeOther = -1;
platform::ErrorCode GetVolumeFileSystem(const char* driveLetter, char* label, std::size_t labelSize,
                                        int* kind);

// The Windows version tests; all 0 where the system is no Windows.
[[nodiscard]] int IsWindows2000();
[[nodiscard]] int IsWindowsVista();
[[nodiscard]] int IsWindowsVistaSp1();
[[nodiscard]] int IsWindows7OrLater();
[[nodiscard]] int IsWindows8();

// 1 when the dialog "Microsoft Windows" was found and asked to close. It does
// not wait for the dialog to go.
[[nodiscard]] int CloseSystemPopup();

}  // namespace bridge
