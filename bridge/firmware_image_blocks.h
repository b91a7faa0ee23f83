#pragma once
// The two-bank 256 KB firmware image of chip types 21 to 24 (Image256K):
// identity stamping and sealing. Offsets inside a bank are the same for
// both banks.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace bridge {

inline constexpr std::size_t kImage256KBytes = 0x40000;
inline constexpr std::size_t kBankBytes = 0x20000;

// Bank layout.
inline constexpr std::size_t kBankMarkerOffset = 0x200;  // 5A C3 69 E1, then 4 zero bytes
inline constexpr std::size_t kBankCrcCopyOffset = 0x208;
inline constexpr std::size_t kHeaderCrcOffset = 0x3FC;  // over 0x000..0x3FB
inline constexpr std::size_t kIdentityAreaOffset = 0x400;
inline constexpr std::size_t kCloneMarkOffset = 0x430;
inline constexpr std::size_t kCloneMarkBytes = 16;
inline constexpr std::size_t kBankOptionByteOffset = 0x600;
inline constexpr std::size_t kInquiryVendorOffset = 0x610;
inline constexpr std::size_t kInquiryVendorBytes = 8;
inline constexpr std::size_t kInquiryProductOffset = 0x618;
inline constexpr std::size_t kInquiryProductBytes = 16;
inline constexpr std::size_t kManufacturerSlotOffset = 0x628;
inline constexpr std::size_t kProductSlotOffset = 0x648;
inline constexpr std::size_t kStringSlotBytes = 32;
inline constexpr std::size_t kStringSlotMaxChars = 29;         // with its zero byte after them
inline constexpr std::size_t kIdentityCrcOffset = 0x7FC;       // over 0x400..0x7FB
inline constexpr std::size_t kBankCrcOffset = kBankBytes - 4;  // over 0..0x1FFFB
inline constexpr std::uint8_t kBankMarker[4] = {0x5A, 0xC3, 0x69, 0xE1};

using Image256K = std::span<std::uint8_t, kImage256KBytes>;
using ConstImage256K = std::span<const std::uint8_t, kImage256KBytes>;

// The identity written into a bank. Texts are taken up to their first zero
// byte and cut to their field (vendor 8, product 16, strings 29 characters).
// The settings keep these texts in fixed-width fields without a terminator
// when full: pass them as records::FieldText(field), never as C strings.
struct ImageIdentity {
    std::string_view inquiryVendor;
    std::string_view inquiryProduct;
    std::string_view manufacturer;
    std::string_view product;
    std::uint8_t manuProdStrSourceCtl = 0;  // option byte bit 1
    std::uint8_t inquiryStrSourceCtl = 0;   // option byte bit 0
};

// Writes the identity and its CRC words into bank 1, and into bank 2 too
// unless clone is set (a clone product's second bank keeps its own).
void StampFirmwareImageIdentity(Image256K image, const ImageIdentity& identity, std::uint8_t clone);

// The identity CRC (over 0x400..0x7FB) and the bank CRC (over 0..0x1FFFB)
// of one bank of kBankBytes, as the stamp leaves them.
void StoreBankCrcWords(std::uint8_t* bank);

// Marks both banks, copies each bank's CRC word into its header and covers
// the header with its CRC. The bank CRC itself is left as stamped.
void SealFirmwareImage(Image256K image);

// The big-endian word at offset of the image.
std::uint32_t ImageWordAt(std::span<const std::uint8_t> image, std::size_t offset);
// The clone mark field of a bank holds "CLONE" within its first 16 characters.
bool HasCloneMark(std::span<const std::uint8_t> bank);

}  // namespace bridge
