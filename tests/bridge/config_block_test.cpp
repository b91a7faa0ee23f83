// The 256-byte configuration block and its builders, and the worker's string
// descriptor writer: byte for byte, with the firmware's default block signed,
// unsigned or cut short.
#include "bridge/config_block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/eeprom_templates.h"
#include "bridge/string_descriptor_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks, byte for byte, how an EEPROM image and the 256-byte block around it are built from a
// template, a firmware file or flash contents, and how a string descriptor is laid out. The
// helpers make numbered patterns, so a byte in a result can be traced to its source and offset.
// The builder tests keep copies from before a call, since entries the template does not fix must
// survive it. The descriptor tests fill the buffer with 0xEE to show where writing stops.
Bytes Pattern(std::size_t length, std::uint8_t seed) {
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
        // As 256 * 11 is a multiple of 256, the first two terms alone would repeat every 256
        // bytes; i >> 8 sets the pages apart. With seed 0x21, offset 0 holds 0x21 but offset
        // 0xC000 holds 0xE1, so a read from the wrong page shows.
        bytes[i] = static_cast<std::uint8_t>(seed + i * 11 + (i >> 8));
    }
    return bytes;
}

bridge::EepromImage ImagePattern() {
    bridge::EepromImage image{};
    for (std::size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<std::uint8_t>(0x80 | i);
    }
    return image;
}

// A firmware file whose chip type 19 block at 0xC000 is signed (or not).
Bytes Firmware19(bool signedBlock, std::size_t length = 0x10000) {
    Bytes firmware = Pattern(length, 0x21);
    if (length >= 0xC100) {
        // The signature is the last two bytes of the block's first half, at 0xC000 + 126. The
        // unsigned variant spoils one letter and keeps the 'Z', so a check of the second letter
        // alone would not pass.
        firmware[0xC07E] = signedBlock ? 'Q' : 'X';
        firmware[0xC07F] = 'Z';
        firmware[0xC0FE] = 'Q';  // the pair of the block's second half does not count
        firmware[0xC0FF] = 'Z';
    }
    return firmware;
}

Bytes CutTo(Bytes bytes, std::size_t length) {
    bytes.resize(length);
    return bytes;
}

TEST(ConfigBlockTest, DefaultImageFromASignedFirmwareBlockOrTheTemplate) {
    const auto& tmpl = bridge::kChip19DefaultTemplate;
    for (const bool signedBlock : {true, false}) {
        SCOPED_TRACE(signedBlock ? "signed" : "unsigned");
        const Bytes firmware = Firmware19(signedBlock);
        auto image = ImagePattern();
        const auto before = image;
        bridge::ConfigBlock256 block;
        block.fill(0xEE);
        EXPECT_EQ(bridge::BuildDefaultEepromImage(19, image, block, 1, firmware), 1);
        for (std::size_t i = 0; i < image.size(); ++i) {
            const std::uint8_t fixed =
                signedBlock ? firmware[0xC000 + i] : static_cast<std::uint8_t>(tmpl[i]);
            // The template decides which entries change, whichever source supplies the values: a
            // fixed entry takes the firmware byte when the block is signed and the template's own
            // byte when not. The other entries keep what the image held before.
            EXPECT_EQ(image[i], bridge::IsFixedEntry(tmpl[i]) ? fixed : before[i]) << i;
        }
        EXPECT_TRUE(std::equal(image.begin(), image.end(), block.begin()));
        if (signedBlock) {
            EXPECT_TRUE(std::equal(block.begin() + 128, block.end(), firmware.begin() + 0xC080));
        } else {
            // Without a signed block the second half is zeros apart from three letter pairs. The
            // vector starts at block offset 128, so offset 224 is index 96.
            Bytes second(128, 0);
            second[224 - 128] = 'H';
            second[225 - 128] = 'D';
            second[240 - 128] = 'B';
            second[241 - 128] = 'C';
            second[254 - 128] = 'Q';
            second[255 - 128] = 'Z';
            EXPECT_EQ(Bytes(block.begin() + 128, block.end()), second);
        }
    }
}

TEST(ConfigBlockTest, FirmwareIsIgnoredWhenOffOrTooShortForTheWholeBlock) {
    const auto& tmpl = bridge::kChip19DefaultTemplate;
    struct Case {
        const char* name;
        int useFirmware;
        Bytes firmware;
    };
    // The cut file still carries its signature at 0xC07E and 0xC07F but ends one byte short of
    // 0xC100, so its length alone rules it out.
    const Case cases[] = {
        {"switch off", 0, Firmware19(true)},
        {"no firmware", 1, {}},
        {"cut inside the block", 1, CutTo(Firmware19(true), 0xC0FF)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = ImagePattern();
        bridge::ConfigBlock256 block{};
        EXPECT_FALSE(c.useFirmware != 0 && bridge::HasSignedDefaultBlock(19, c.firmware));
        bridge::BuildDefaultEepromImage(19, image, block, c.useFirmware, c.firmware);
        EXPECT_EQ(image[4], static_cast<std::uint8_t>(tmpl[4]));
        EXPECT_EQ(block[224], 'H');
        EXPECT_EQ(block[254], 'Q');
    }
}

TEST(ConfigBlockTest, OtherChipTypesAndChip13) {
    auto image = ImagePattern();
    const auto before = image;
    bridge::ConfigBlock256 block;
    block.fill(0x5A);
    const auto blockBefore = block;
    // Type 11 gets 1 back with image and block untouched, so a result of 1 does not mean that
    // something was built.
    EXPECT_EQ(bridge::BuildDefaultEepromImage(11, image, block, 1, Firmware19(true)), 1);
    EXPECT_EQ(image, before);
    EXPECT_EQ(block, blockBefore);

    // Chip type 13 keeps a 128-byte block at 0 and has no second half.
    Bytes firmware = Pattern(0x8000, 3);
    firmware[126] = 'Q';
    firmware[127] = 'Z';
    EXPECT_EQ(bridge::BuildDefaultEepromImage(13, image, block, 1, firmware), 1);
    const auto& tmpl = bridge::kChip13DefaultTemplate;
    for (std::size_t i = 0; i < image.size(); ++i) {
        EXPECT_EQ(image[i], bridge::IsFixedEntry(tmpl[i]) ? firmware[i] : before[i]) << i;
    }
    EXPECT_EQ(block, blockBefore);
}

TEST(ConfigBlockTest, BlocksFromTheFlash) {
    const Bytes flash = Pattern(0x10000, 0x44);
    auto image = ImagePattern();
    const auto before = image;
    bridge::ConfigBlock256 block{};
    // No signature is planted in this pattern: unlike a firmware default, contents read from the
    // flash are taken without one. The template still picks the entries, and the flash supplies
    // their values.
    EXPECT_EQ(bridge::BuildConfigBlockC000(20, image, block, flash), 1);
    const auto& tmpl20 = bridge::kChip20DefaultTemplate;
    for (std::size_t i = 0; i < image.size(); ++i) {
        EXPECT_EQ(image[i], bridge::IsFixedEntry(tmpl20[i]) ? flash[0xC000 + i] : before[i]) << i;
    }
    EXPECT_TRUE(std::equal(block.begin(), block.begin() + 128, image.begin()));
    EXPECT_TRUE(std::equal(block.begin() + 128, block.end(), flash.begin() + 0xC080));

    const Bytes read = Pattern(512, 0x99);
    image = before;
    EXPECT_EQ(bridge::BuildConfigBlock0000(25, image, block, read), 1);
    const auto& tmpl25 = bridge::kChip25DefaultTemplate;
    for (std::size_t i = 0; i < image.size(); ++i) {
        EXPECT_EQ(image[i], bridge::IsFixedEntry(tmpl25[i]) ? read[i] : before[i]) << i;
    }
    EXPECT_TRUE(std::equal(block.begin() + 128, block.end(), read.begin() + 128));

    // The wrong chip type or too little content changes nothing.
    image = before;
    const auto blockBefore = block;
    EXPECT_EQ(bridge::BuildConfigBlockC000(19, image, block, flash), 1);
    EXPECT_EQ(bridge::BuildConfigBlock0000(20, image, block, read), 1);
    // Too little content gives 0, whereas the wrong chip type above gives 1. Both buffers are one
    // byte short of the block's end, at 0xC100 and at 256.
    EXPECT_EQ(bridge::BuildConfigBlockC000(20, image, block, Bytes(0xC0FF)), 0);
    EXPECT_EQ(bridge::BuildConfigBlock0000(25, image, block, Bytes(255)), 0);
    EXPECT_EQ(image, before);
    EXPECT_EQ(block, blockBefore);
}

TEST(StringDescriptorWriterTest, LengthTypeAndCharacters) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t maxChars;
        std::size_t offset;
        std::size_t clear;
        bool oneByte;
        std::int32_t tableType;
        Bytes expected;  // bytes from offset
    };
    // The length byte is 2 * characters + 2 even when characters are stored as single bytes, so
    // "AB" gives 6 in both forms; empty text gives 0, not 2. The clear count starts after the two
    // header bytes: with 6, bytes 4 to 11 are written and the 0xEE at 12 stays.
    const Case cases[] = {
        {"UTF-16", "AB", 10, 4, 6, false, 1, {6, 3, 'A', 0, 'B', 0, 0, 0, 0xEE}},
        {"one byte by table type 3", "AB", 10, 4, 4, false, 3, {6, 3, 'A', 'B', 0, 0, 0xEE}},
        {"one byte by flag", "ABC", 2, 4, 2, true, 1, {6, 3, 'A', 'B', 0xEE}},
        {"empty text", "", 10, 4, 2, false, 1, {0, 3, 0, 0, 0xEE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes buffer(32, 0xEE);
        bridge::PutStringDescriptor(c.text, c.maxChars, buffer, c.offset, c.clear, c.oneByte,
                                    c.tableType);
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 4), Bytes(4, 0xEE));
        EXPECT_EQ(Bytes(buffer.begin() + 4, buffer.begin() + 4 + c.expected.size()), c.expected);
    }
    Bytes untouched(32, 0xEE);
    bridge::PutStringDescriptor("AB", 10, untouched, 0, 8, false, 1);
    EXPECT_EQ(untouched, Bytes(32, 0xEE)) << "offset 0: the layout has no such descriptor";
}

TEST(StringDescriptorWriterTest, NothingIsWrittenPastTheBuffer) {
    Bytes storage(40, 0xEE);
    const auto buffer = std::span(storage).first(16);
    // The span ends at 16 inside a larger vector, so a write past it would land in storage and be
    // seen. The header at 10 and 11 leaves four bytes, and both the text and the clear count of 30
    // are cut to that.
    bridge::PutStringDescriptor("ABCDEFGHIJ", 30, buffer, 10, 30, false, 1);
    EXPECT_EQ(storage[10], 2 * 2 + 2);  // two UTF-16 characters fit after the header
    EXPECT_EQ(Bytes(storage.begin() + 12, storage.begin() + 16), (Bytes{'A', 0, 'B', 0}));
    EXPECT_EQ(Bytes(storage.begin() + 16, storage.end()), Bytes(24, 0xEE));
    bridge::PutStringDescriptor("ABC", 30, buffer, 15, 30, false, 1);  // no room for the header
    EXPECT_EQ(storage[15], 0);
}

}  // namespace
