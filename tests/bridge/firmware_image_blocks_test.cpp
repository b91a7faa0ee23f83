// Stamping and sealing the two-bank image: what lands in each bank, what
// stays, and that the CRC words cover what they name.
#include "bridge/firmware_image_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bridge/firmware_crc.h"
#include "tools/fwmaker/fwmaker.h"

namespace {

using bridge::kBankBytes;
using Bytes = std::vector<std::uint8_t>;

// The view points at the vector's own storage, so a stamp or seal through it changes the image the
// test then reads. The vector must hold kImage256KBytes and must not be resized while the view is
// in use.
bridge::Image256K View(Bytes& image) {
    return bridge::Image256K(image.data(), bridge::kImage256KBytes);
}

Bytes Field(const Bytes& image, std::size_t offset, std::size_t length) {
    return Bytes(image.begin() + static_cast<std::ptrdiff_t>(offset),
                 image.begin() + static_cast<std::ptrdiff_t>(offset + length));
}

// The range is half-open, and Crc32Words uses whole groups of four bytes, so to - from should be a
// multiple of four: 0x400 to 0x7FC gives 1020 bytes.
std::uint32_t Crc(const Bytes& image, std::size_t from, std::size_t to) {
    return bridge::Crc32Words(image.data() + from, static_cast<std::uint32_t>(to - from));
}

// The three-letter vendor leaves five of its eight bytes to the fill, which is where the two banks
// differ.
bridge::ImageIdentity Identity() {
    return {.inquiryVendor = "ABC",
            .inquiryProduct = "Disk 3000",
            .manufacturer = "QZ Technology 1",  // 15 characters
            .product = "Portable",
            .manuProdStrSourceCtl = 1,
            .inquiryStrSourceCtl = 1};
}

// The areas the stamp writes, relative to a bank.
bool InStampedArea(std::size_t offset) {
    // The vendor field through the 32-byte product slot counts as one run. The last range needs no
    // upper end because the caller passes only offsets below kBankBytes.
    return offset == bridge::kBankOptionByteOffset ||
           (offset >= bridge::kInquiryVendorOffset && offset < bridge::kProductSlotOffset + 32) ||
           (offset >= bridge::kIdentityCrcOffset && offset < bridge::kIdentityCrcOffset + 4) ||
           offset >= bridge::kBankCrcOffset;
}

TEST(StampFirmwareImageIdentity, WritesBothBanksWithTheirFills) {
    // The untouched copy is the reference for the bytes the stamp must leave alone.
    const Bytes before = fwmaker::FirmwareBody(bridge::kImage256KBytes, 1);
    Bytes image = before;
    bridge::StampFirmwareImageIdentity(View(image), Identity(), 0);
    for (const std::size_t bank : {std::size_t{0}, kBankBytes}) {
        EXPECT_EQ(image[bank + bridge::kBankOptionByteOffset], 3);
        const Bytes slot = Field(image, bank + bridge::kManufacturerSlotOffset, 32);
        // The slot has the form of a USB string descriptor: total length, type 3, then the text.
        // The length counts two bytes a character although the slot stores one, so 15 characters
        // fill bytes 2 to 16 yet give 32.
        EXPECT_EQ(slot[0], 0x20) << "15 characters give 2 x 15 + 2";
        EXPECT_EQ(slot[1], 3);
        EXPECT_EQ(std::string(slot.begin() + 2, slot.begin() + 17), "QZ Technology 1");
        EXPECT_TRUE(std::all_of(slot.begin() + 17, slot.end(), [](auto b) { return b == 0; }));
        EXPECT_EQ(bridge::ImageWordAt(image, bank + bridge::kIdentityCrcOffset),
                  Crc(image, bank + 0x400, bank + 0x7FC));
        // This range takes in the identity CRC, so the words agree only if the stamp writes the
        // identity CRC before it computes the bank CRC.
        EXPECT_EQ(bridge::ImageWordAt(image, bank + bridge::kBankCrcOffset),
                  Crc(image, bank, bank + 0x1FFFC));
        for (std::size_t i = 0; i < kBankBytes; ++i) {
            if (!InStampedArea(i) && image[bank + i] != before[bank + i]) {
                ADD_FAILURE() << "bank byte " << std::hex << i << " changed";
                // One report for a bank is enough; a misplaced write could otherwise add
                // thousands.
                break;
            }
        }
    }
    // Bank 1 fills the vendor field with zeros; bank 2 ends the text with one zero and fills the
    // rest with spaces.
    EXPECT_EQ(Field(image, bridge::kInquiryVendorOffset, 8),
              (Bytes{0x41, 0x42, 0x43, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Field(image, kBankBytes + bridge::kInquiryVendorOffset, 8),
              (Bytes{0x41, 0x42, 0x43, 0, 0x20, 0x20, 0x20, 0x20}));
}

TEST(StampFirmwareImageIdentity, ACloneLeavesBank2AsItWas) {
    const Bytes before = fwmaker::FirmwareBody(bridge::kImage256KBytes, 2);
    Bytes image = before;
    bridge::StampFirmwareImageIdentity(View(image), Identity(), 1);
    EXPECT_TRUE(std::equal(image.begin() + kBankBytes, image.end(), before.begin() + kBankBytes));
    // Bank 1 must differ, or a stamp that wrote nothing would pass the check above.
    EXPECT_NE(Field(image, 0, kBankBytes), Field(before, 0, kBankBytes));
}

// Fixed-width fields as the settings hold them: no zero byte when full, and
// the texts are never read past their width.
TEST(StampFirmwareImageIdentity, ReadsFullWidthFieldsWithoutATerminator) {
    const char vendor[8] = {'V', 'E', 'N', 'D', 'O', 'R', 'X', 'Y'};
    // The array has a 17th byte for the terminator, but the view passed below is 16 long and ends
    // before it.
    const char product[17] = "0123456789ABCDEF";
    const std::string longString(40, 'S');
    Bytes image = fwmaker::FirmwareBody(bridge::kImage256KBytes, 3);
    bridge::StampFirmwareImageIdentity(View(image),
                                       {.inquiryVendor = {vendor, sizeof vendor},
                                        .inquiryProduct = {product, 16},
                                        .manufacturer = longString,
                                        .product = ""},
                                       0);
    EXPECT_EQ(Field(image, bridge::kInquiryVendorOffset, 8), Bytes(vendor, vendor + 8));
    EXPECT_EQ(Field(image, bridge::kInquiryProductOffset, 16), Bytes(product, product + 16));
    const Bytes slot = Field(image, bridge::kManufacturerSlotOffset, 32);
    // The 40 characters are cut to 29, giving a length byte of 60. The text then ends at byte 30,
    // which leaves byte 31 zero.
    EXPECT_EQ(slot[0], 2 * 29 + 2) << "a string is cut to the 29 characters a slot holds";
    EXPECT_EQ(slot[31], 0);
    // An empty string still gets its two leading bytes: length 2 x 0 + 2, then type 3.
    EXPECT_EQ(Field(image, bridge::kProductSlotOffset, 3), (Bytes{2, 3, 0}));
}

TEST(SealFirmwareImage, MarksBothBanksAndCoversTheCopiedBankCrc) {
    Bytes image = fwmaker::FirmwareBody(bridge::kImage256KBytes, 4);
    // With the clone choice bank 2 keeps the last word of the generated body, so the loop also
    // shows that the seal copies whatever word is there.
    bridge::StampFirmwareImageIdentity(View(image), Identity(), 1);
    const Bytes stamped = image;
    bridge::SealFirmwareImage(View(image));
    for (const std::size_t bank : {std::size_t{0}, kBankBytes}) {
        EXPECT_EQ(Field(image, bank + 0x200, 8), (Bytes{0x5A, 0xC3, 0x69, 0xE1, 0, 0, 0, 0}));
        EXPECT_EQ(Field(image, bank + 0x208, 4), Field(image, bank + 0x1FFFC, 4));
        // The header CRC covers the mark at 0x200 and the copied bank CRC at 0x208, so the seal
        // must write both before computing it.
        EXPECT_EQ(bridge::ImageWordAt(image, bank + bridge::kHeaderCrcOffset),
                  Crc(image, bank, bank + 0x3FC));
        EXPECT_EQ(Field(image, bank + 0x1FFFC, 4), Field(stamped, bank + 0x1FFFC, 4))
            << "the seal does not recompute the bank CRC";
        EXPECT_NE(Field(image, bank, 0x400), Field(stamped, bank, 0x400));
    }
}

TEST(HasCloneMark, FindsCloneAnywhereInTheFirst16Characters) {
    Bytes bank(kBankBytes, 0);
    const auto put = [&](std::string_view text) {
        // Clearing 17 bytes, one more than the field, also removes the last letter of the longest
        // text before the next case.
        std::fill_n(bank.begin() + bridge::kCloneMarkOffset, 17, 0);
        std::copy(text.begin(), text.end(), bank.begin() + bridge::kCloneMarkOffset);
    };
    put("MY CLONE");
    EXPECT_TRUE(bridge::HasCloneMark(bank));
    // Twelve letters come first, so CLONE takes indexes 12 to 16 and its E falls just outside the
    // field's 0 to 15.
    put("ABCDEFGHIJKLCLONE");  // begins at character 13: past the field
    EXPECT_FALSE(bridge::HasCloneMark(bank));
    put("CLO");
    EXPECT_FALSE(bridge::HasCloneMark(bank));
}

}  // namespace
