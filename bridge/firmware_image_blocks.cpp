/*
 * Edits a two-bank firmware image in place and answers small questions about one. Stamping writes
 * the identity fields of a bank and then its two CRC words; sealing afterwards writes the header
 * marker, a copy of the bank CRC and a header CRC. Sealing uses the CRC word it finds, so it has
 * to follow stamping. CRC words are stored big-endian.
 */
#include "bridge/firmware_image_blocks.h"

#include <algorithm>
#include <cstring>

#include "base/byte_order.h"
#include "bridge/firmware_crc.h"

namespace bridge {
namespace {

constexpr std::uint8_t kStringDescriptorType = 3;
constexpr std::uint8_t kBank1FieldFill = 0x00;
constexpr std::uint8_t kBank2FieldFill = 0x20;
constexpr std::string_view kCloneText = "CLONE";

// The text up to its first zero byte, at most maxChars long.
std::string_view Bounded(std::string_view text, std::size_t maxChars) {
    // With no zero byte find returns npos, so maxChars wins, and substr cuts that to the real
    // length.
    text = text.substr(0, std::min(text.find('\0'), maxChars));
    return text;
}

// Fills the field, then copies the text and, when there is room, its zero byte.
void PutInquiryField(std::uint8_t* field, std::size_t width, std::string_view text,
                     std::uint8_t fill) {
    const auto chars = Bounded(text, width);
    std::memset(field, fill, width);
    std::memcpy(field, chars.data(), chars.size());
    // A text as wide as the field gets no terminator. A shorter one keeps the fill behind its
    // zero: "AB" with fill 0x20 gives 41 42 00 20 20 and so on.
    if (chars.size() < width) {
        field[chars.size()] = 0;
    }
}

// Length byte 2n + 2, type 3, then the n characters one byte each and a zero.
void PutStringSlot(std::uint8_t* slot, std::string_view text) {
    const auto chars = Bounded(text, kStringSlotMaxChars);
    std::memset(slot, 0, kStringSlotBytes);
    // The length counts two bytes per character although one is stored: "ABC" gives 8, and the
    // longest text of 29 gives 60, which still fits the byte.
    slot[0] = static_cast<std::uint8_t>(2 * chars.size() + 2);
    slot[1] = kStringDescriptorType;
    std::memcpy(slot + 2, chars.data(), chars.size());
}

void StampBank(std::uint8_t* bank, const ImageIdentity& identity, std::uint8_t fieldFill) {
    bank[kBankOptionByteOffset] =
        static_cast<std::uint8_t>(2 * identity.manuProdStrSourceCtl + identity.inquiryStrSourceCtl);
    PutInquiryField(bank + kInquiryVendorOffset, kInquiryVendorBytes, identity.inquiryVendor,
                    fieldFill);
    PutInquiryField(bank + kInquiryProductOffset, kInquiryProductBytes, identity.inquiryProduct,
                    fieldFill);
    PutStringSlot(bank + kManufacturerSlotOffset, identity.manufacturer);
    PutStringSlot(bank + kProductSlotOffset, identity.product);
    // Must stay last, since both checksums cover the fields written above.
    StoreBankCrcWords(bank);
}

void SealBank(std::uint8_t* bank) {
    std::memcpy(bank + kBankMarkerOffset, kBankMarker, sizeof kBankMarker);
    std::memset(bank + kBankMarkerOffset + 4, 0, 4);
    std::memcpy(bank + kBankCrcCopyOffset, bank + kBankCrcOffset, 4);
    // Computed after the marker and the CRC copy, because both lie inside the header range it
    // covers.
    base::PutBe32(bank + kHeaderCrcOffset,
                  Crc32Words(bank, static_cast<std::uint32_t>(kHeaderCrcOffset)));
}

}  // namespace

void StoreBankCrcWords(std::uint8_t* bank) {
    // The identity CRC comes first: its word at 0x7FC lies inside the range of the bank CRC, which
    // would otherwise cover a stale value.
    base::PutBe32(bank + kIdentityCrcOffset,
                  Crc32Words(bank + kIdentityAreaOffset,
                             static_cast<std::uint32_t>(kIdentityCrcOffset - kIdentityAreaOffset)));
    base::PutBe32(bank + kBankCrcOffset,
                  Crc32Words(bank, static_cast<std::uint32_t>(kBankCrcOffset)));
}

void StampFirmwareImageIdentity(Image256K image, const ImageIdentity& identity,
                                std::uint8_t clone) {
    StampBank(image.data(), identity, kBank1FieldFill);
    if (clone == 0) {
        StampBank(image.data() + kBankBytes, identity, kBank2FieldFill);
    }
}

void SealFirmwareImage(Image256K image) {
    SealBank(image.data());
    SealBank(image.data() + kBankBytes);
}

std::uint32_t ImageWordAt(std::span<const std::uint8_t> image, std::size_t offset) {
    // An offset whose four bytes do not fit gives 0, which a caller cannot tell from a stored zero
    // word.
    if (offset + 4 > image.size()) {
        return 0;
    }
    return base::GetBe32(image.data() + offset);
}

bool HasCloneMark(std::span<const std::uint8_t> bank) {
    if (bank.size() < kCloneMarkOffset + kCloneMarkBytes) {
        return false;
    }
    const std::string_view field(reinterpret_cast<const char*>(bank.data() + kCloneMarkOffset),
                                 kCloneMarkBytes);
    // The text may stand anywhere before the field's first zero byte: "MYCLONE" counts, while
    // "AB", a zero and "CLONE" does not.
    return Bounded(field, kCloneMarkBytes).find(kCloneText) != std::string_view::npos;
}

}  // namespace bridge
