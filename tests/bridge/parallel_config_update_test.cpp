// The combined update of the parallel-flash family: the configuration block
// from the identity or the device, the firmware or the device's own bytes,
// and the block's descriptor and INQUIRY helpers.
#include "bridge/parallel_config_update.h"

#include <gtest/gtest.h>

#include <string>

#include "bridge/parallel_config_block.h"
#include "records/fixed_text.h"
#include "tests/bridge/parallel_firmware_test_world.h"

namespace {

using bridge_test::Bytes;
using bridge_test::Filled;
using bridge_test::FirmwareBytes;
using bridge_test::Joined;
using bridge_test::kParallelBytes;
using bridge_test::ParallelFirmwareWorld;
using bridge_test::Slice;

// The IDs are hexadecimal text. The update stores each with its low byte first, so "1f3c" becomes
// 3C 1F and "6a21" becomes 21 6A in the expected blocks.
records::ParallelFlashIdentity Identity(const char* vendorId, const char* product = "Disk") {
    records::ParallelFlashIdentity identity;
    records::CopyText(identity.vendorId, vendorId);
    records::CopyText(identity.productId, "6a21");
    records::CopyText(identity.manufacturer, "WDC WD5000AAKS");
    records::CopyText(identity.product, product);
    records::CopyText(identity.serial, "0123");
    return identity;
}

Bytes Descriptor(std::string_view text) {
    Bytes bytes(bridge::kConfigDescriptorBytes);
    // The fixed-extent span needs all 64 bytes to exist in the vector. The expected images are
    // built with the bridge's own function, so its exact bytes are pinned separately in
    // MakeUsbStringDescriptorTest.
    bridge::MakeUsbStringDescriptor(std::span<std::uint8_t, 64>(bytes.data(), 64), text);
    return bytes;
}

Bytes Text(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// image with the identity's block, as the update writes it.
Bytes WithBlock(Bytes image, const Bytes& ids, std::uint8_t serialIndex,
                std::initializer_list<std::string_view> strings) {
    std::copy(ids.begin(), ids.end(), image.begin() + bridge::kConfigIdsOffset);
    image[bridge::kConfigSerialIndexOffset] = serialIndex;
    // The strings go to the descriptor offsets in the order given: manufacturer, product, serial.
    // There must not be more strings than offsets, since the iterator is not checked.
    auto offset = bridge::kConfigDescriptorOffsets.begin();
    for (const auto text : strings) {
        const Bytes descriptor = Descriptor(text);
        std::copy(descriptor.begin(), descriptor.end(), image.begin() + *offset++);
    }
    return image;
}

// length must not exceed kParallelBytes, because the unsigned subtraction would wrap to a huge
// fill.
Bytes PaddedFirmware(std::size_t length) {
    return Joined({FirmwareBytes(length), Filled(kParallelBytes - length, 0xFF)});
}

TEST(ProgramParallelFlashConfigTest, WithNeitherUpdateItTouchesNothing) {
    ParallelFirmwareWorld world;
    auto identity = Identity("1f3c");
    EXPECT_EQ(
        bridge::ProgramParallelFlashConfig(world.path(), 0, 0, identity, 0, 0, FirmwareBytes(1000)),
        1);
    EXPECT_TRUE(world.world().log().empty());
    EXPECT_TRUE(world.flash() == world.old());
}

TEST(ProgramParallelFlashConfigTest, TheIdentitysBlockGoesIntoTheFirmwareFilledWithFF) {
    ParallelFirmwareWorld world(0, true);
    // The empty product makes the update fall back on its default text.
    auto identity = Identity("1f3c", "");
    const Bytes file = FirmwareBytes(30 * 1024);
    ASSERT_EQ(bridge::ProgramParallelFlashConfig(world.path(), 1, 1, identity, 0, -1, file), 1);
    // The default is written back into the caller's identity, not just into the flash, so the
    // argument is changed by the call.
    EXPECT_EQ(records::FieldText(identity.product), bridge::kDefaultParallelProduct);
    // The padding comes first and the block is laid over it, so the block's places hold the
    // identity even where they lie beyond the 30 KB file.
    const Bytes expected = WithBlock(PaddedFirmware(file.size()), {0x3C, 0x1F, 0x21, 0x6A}, 3,
                                     {"WDC WD5000AAKS", "USB to ATA/ATAPI bridge", "0123"});
    EXPECT_TRUE(world.flash() == expected);
}

TEST(ProgramParallelFlashConfigTest, MappedToTheDriveTheManufacturerBecomesTheInquiryIdentity) {
    ParallelFirmwareWorld world;
    auto identity = Identity("");
    records::CopyText(identity.serial, "");
    identity.MapToHDName = 1;
    ASSERT_EQ(bridge::ProgramParallelFlashConfig(world.path(), 1, 1, identity, 0, 0,
                                                 FirmwareBytes(kParallelBytes)),
              1);
    // An empty vendor ID is accepted and stored as 0000. With the mapping set and the serial
    // empty, the serial index is 5 instead of 3.
    Bytes expected = WithBlock(FirmwareBytes(kParallelBytes), {0x00, 0x00, 0x21, 0x6A}, 5,
                               {"Quazent", "Disk", ""});
    for (const std::size_t offset : bridge::kConfigInquiryOffsets) {
        // The vendor field takes 8 characters (3 letters, 5 spaces) and the product field 16 (10
        // characters, 6 spaces). The same 24 bytes go to each of the INQUIRY offsets.
        const Bytes inquiry = Text("WDC     WD5000AAKS      ");
        std::copy(inquiry.begin(), inquiry.end(), expected.begin() + offset);
    }
    EXPECT_TRUE(world.flash() == expected);
}

TEST(ProgramParallelFlashConfigTest, WithoutConfigurationABlankBridgeGetsTheFileUnchanged) {
    ParallelFirmwareWorld world(0, true);
    auto identity = Identity("1f3c");
    ASSERT_EQ(bridge::ProgramParallelFlashConfig(world.path(), 0, 1, identity, 0, 0,
                                                 FirmwareBytes(20000)),
              1);
    // A blank flash has no configuration worth keeping, so the 20000 file bytes are followed by
    // 45536 bytes of 0xFF and the identity passed in leaves no trace.
    EXPECT_TRUE(world.flash() == PaddedFirmware(20000));
}

// The device's IDs, serial index, strings and identities; the rest from the file.
TEST(ProgramParallelFlashConfigTest, WithoutConfigurationAProgrammedBridgeKeepsItsOwn) {
    ParallelFirmwareWorld world;
    auto identity = Identity("1f3c");
    // Made with 9 while the device's old contents are made with 55, so kept bytes can be told from
    // the file's.
    const Bytes file = FirmwareBytes(kParallelBytes, 9);
    ASSERT_EQ(bridge::ProgramParallelFlashConfig(world.path(), 0, 1, identity, 0, 0, file), 1);
    Bytes expected = file;
    // Copies a range from the old flash to the same offset of the expected image. The ranges kept
    // below are the only ones that may differ from the file.
    const auto keep = [&](std::size_t offset, std::size_t length) {
        std::copy_n(world.old().begin() + offset, length, expected.begin() + offset);
    };
    keep(bridge::kConfigIdsOffset, bridge::kConfigIdsBytes);
    keep(bridge::kConfigSerialIndexOffset, 1);
    for (const std::size_t offset : bridge::kConfigDescriptorOffsets) {
        keep(offset, bridge::kConfigDescriptorBytes);
    }
    for (const std::size_t offset : bridge::kConfigInquiryOffsets) {
        keep(offset, bridge::kInquiryIdentityBytes);
    }
    EXPECT_TRUE(world.flash() == expected);
}

TEST(ProgramParallelFlashConfigTest, ConfigurationAloneRewritesTheDevicesOwnFirmware) {
    ParallelFirmwareWorld world;
    // The vendor ID is in capitals here and must give the same bytes as "1f3c".
    auto identity = Identity("1F3C");
    // With the firmware flag at 0 an empty image is no error: the device's 64 KB are the base that
    // the block is laid over.
    ASSERT_EQ(bridge::ProgramParallelFlashConfig(world.path(), 1, 0, identity, 0, 0, {}), 1);
    const Bytes expected =
        WithBlock(world.old(), {0x3C, 0x1F, 0x21, 0x6A}, 3, {"WDC WD5000AAKS", "Disk", "0123"});
    EXPECT_TRUE(world.flash() == expected);
}

TEST(ProgramParallelFlashConfigTest, BadIdsOrFirmwareRefuseBeforeAnythingIsTouched) {
    struct Case {
        const char* name;
        const char* vendorId;
        int firmwareUpdate;
        std::size_t firmwareBytes;
    };
    // The whole ID text must be hexadecimal and fit 16 bits: "12G4" may not pass as 0x12, and
    // "12345" needs 20 bits. The last case shows that the ID is checked even when no firmware is
    // to be written.
    const Case cases[] = {
        {"not hexadecimal", "12G4", 1, 1000},
        {"prefixed", "0x1f3c", 1, 1000},
        {"too large", "12345", 1, 1000},
        {"no firmware", "1f3c", 1, 0},
        {"firmware too long", "1f3c", 1, kParallelBytes + 1},
        {"bad ID, configuration alone", "-1", 0, 0},
    };
    for (const auto& c : cases) {
        ParallelFirmwareWorld world;
        auto identity = Identity(c.vendorId);
        EXPECT_EQ(bridge::ProgramParallelFlashConfig(world.path(), 1, c.firmwareUpdate, identity, 0,
                                                     0, FirmwareBytes(c.firmwareBytes)),
                  0)
            << c.name;
        // The arguments are checked before the first command, so a refusal costs the device
        // nothing, not even a read.
        EXPECT_TRUE(world.world().log().empty()) << c.name;
        EXPECT_TRUE(world.flash() == world.old()) << c.name;
    }
}

TEST(ProgramParallelFlashConfigTest, AFlashThatStaysBusyOrProgramsWrongBitsFails) {
    // The first defect never lets the flash become ready; the second lets programming run but
    // leaves wrong contents. Either must end in 0.
    for (const sim::FlashDefects defects :
         {sim::FlashDefects{.staysBusy = true}, sim::FlashDefects{.stuckHighBits = 0x02}}) {
        ParallelFirmwareWorld world;
        world.plant(defects);
        auto identity = Identity("1f3c");
        EXPECT_EQ(bridge::ProgramParallelFlashConfig(world.path(), 1, 1, identity, 0, 0,
                                                     FirmwareBytes(kParallelBytes)),
                  0)
            << defects.staysBusy;
    }
}

TEST(ProgramParallelFlashConfigTest, ABridgeThatVanishesMidUpdateFails) {
    ParallelFirmwareWorld world;
    // The bridge is lost partway, so the call has to report the failure of a later command instead
    // of its earlier successes.
    world.world().bridge().vanishAfter(3);
    auto identity = Identity("1f3c");
    EXPECT_EQ(bridge::ProgramParallelFlashConfig(world.path(), 1, 1, identity, 0, 0,
                                                 FirmwareBytes(kParallelBytes)),
              0);
}

TEST(MakeUsbStringDescriptorTest, LengthTypeAndUtf16CutTo31Characters) {
    // The first byte is the whole length, 2 for the header plus 2 per character: 2 for an empty
    // text, 6 for "Ab". The rest of the 64 bytes is zero.
    EXPECT_EQ(Descriptor(""), Joined({Bytes{0x02, 0x03}, Filled(62, 0)}));
    EXPECT_EQ(Descriptor("Ab"), Joined({Bytes{0x06, 0x03, 'A', 0, 'b', 0}, Filled(58, 0)}));
    // Of 40 characters 31 fit: 2 + 31 * 2 = 64. The last one therefore stands at 62 with its zero
    // high byte at 63, and no terminator follows.
    const Bytes longest = Descriptor(std::string(40, 'x'));
    EXPECT_EQ(longest[0], 64);
    EXPECT_EQ(longest[62], 'x');
    EXPECT_EQ(longest[63], 0);
}

TEST(SplitInquiryIdentityTest, VendorOfEightAndProductOfSixteen) {
    // The first word is the vendor, cut to 8 characters with its excess dropped: "VeryLongVendor"
    // leaves "VeryLong". Leading spaces and the run after the vendor are skipped, while spaces
    // inside the product stay. A text without a space is not cut but runs on into the product
    // field, as "ABCDEFGHIJKL" does.
    const std::pair<const char*, const char*> cases[] = {
        {"WDC WD5000AAKS", "WDC     WD5000AAKS      "},
        {"  Seagate   Barracuda 7200  ", "Seagate Barracuda 7200  "},
        {"VeryLongVendor Product", "VeryLongProduct         "},
        {"ABCDEFGHIJKL", "ABCDEFGHIJKL            "},
        {"X 12345678901234567890", "X       1234567890123456"},
        {"", "                        "},
        {"A B", "A       B               "},
    };
    for (const auto& [text, expected] : cases) {
        // One byte more than the function may write. It must still be 0xEE afterwards, which shows
        // that no terminating zero is put behind the 24 characters.
        Bytes out(bridge::kInquiryIdentityBytes + 1, 0xEE);
        bridge::SplitInquiryIdentity(out.data(), text, bridge::kInquiryIdentityBytes);
        EXPECT_EQ(Slice(out, 0, 24), Text(expected)) << text;
        EXPECT_EQ(out[24], 0xEE) << text;
    }
}

}  // namespace
