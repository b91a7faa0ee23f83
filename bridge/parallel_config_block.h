#pragma once
// The configuration inside the 64 KB parallel-flash image of the QZ60413
// family: IDs, serial index, three USB string descriptors and two copies of
// the INQUIRY identity at fixed places from 0x4000. All other bytes of the
// image are firmware.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace bridge {

inline constexpr std::size_t kConfigIdsOffset = 0x4008;  // vendor, product: low byte first
inline constexpr std::size_t kConfigIdsBytes = 4;
inline constexpr std::size_t kConfigSerialIndexOffset = 0x4010;
inline constexpr std::size_t kConfigManufacturerOffset = 0x40A0;
inline constexpr std::size_t kConfigProductOffset = 0x40E0;
inline constexpr std::size_t kConfigSerialOffset = 0x4120;
inline constexpr std::size_t kConfigInquiryOffset = 0x4160;
inline constexpr std::size_t kConfigInquiryCopyOffset = 0x417C;
inline constexpr std::size_t kConfigDescriptorBytes = 64;
inline constexpr std::size_t kConfigDescriptorChars = 31;
inline constexpr std::size_t kInquiryIdentityBytes = 24;
inline constexpr std::size_t kInquiryVendorChars = 8;
inline constexpr std::size_t kInquiryProductChars = 16;

// The serial string's index: 3 with a serial text, 5 without one.
inline constexpr std::uint8_t kSerialIndexGiven = 3;
inline constexpr std::uint8_t kSerialIndexNone = 5;

inline constexpr std::array<std::size_t, 3> kConfigDescriptorOffsets = {
    kConfigManufacturerOffset, kConfigProductOffset, kConfigSerialOffset};
inline constexpr std::array<std::size_t, 2> kConfigInquiryOffsets = {kConfigInquiryOffset,
                                                                     kConfigInquiryCopyOffset};

using ConfigDescriptor = std::array<std::uint8_t, kConfigDescriptorBytes>;

// What the block holds, apart from the INQUIRY identities.
struct ParallelConfigBlock {
    std::array<std::uint8_t, kConfigIdsBytes> ids{};
    std::uint8_t serialIndex = kSerialIndexNone;
    std::array<ConfigDescriptor, 3> descriptors{};  // manufacturer, product, serial
};

// Byte 0 = 2n + 2, byte 1 = 0x03, the text's first n (at most 31)
// characters as UTF-16LE, the rest 0x00.
void MakeUsbStringDescriptor(std::span<std::uint8_t, kConfigDescriptorBytes> out,
                             std::string_view text);

// The text, trimmed, as an INQUIRY vendor and product: the first word cut
// to 8 characters, the words behind it, trimmed, cut to 16; a text without
// a space is split after its eighth character. The length output bytes are
// space-padded; a length below 8 holds the vendor alone.
void SplitInquiryIdentity(std::uint8_t* out, std::string_view text, std::size_t length);

ParallelConfigBlock ReadConfigBlock(std::span<const std::uint8_t> image);
void WriteConfigBlock(const ParallelConfigBlock& block, std::span<std::uint8_t> image);
// Both INQUIRY identities from one image into another.
void CopyInquiryIdentities(std::span<const std::uint8_t> from, std::span<std::uint8_t> to);

}  // namespace bridge
