/*
 * Checks the settings record that holds a job's options in plain fixed-size fields, and the atomic
 * settings that live outside it. Two tables list a field's name, an accessor and the expected
 * size; the tests walk them, put an overlong text into a new record and read it back. Terminated
 * fields keep one byte less than their size, fixed-width fields keep all of it. The atomics are
 * shared by the whole process, so their start values are read before the test changes them.
 */
#include "records/production_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <type_traits>

#include "records/fixed_text.h"

namespace records {
namespace {

// A member that manages its own memory, such as std::string, would fail this check.
static_assert(std::is_trivially_copyable_v<ProductionSettings>,
              "each port's job takes the record by value");

TEST(ProductionSettings, NewRecordIsAllZero) {
    // A plain byte array has no alignment of its own, so alignas is needed before a record may be
    // built in it.
    alignas(ProductionSettings) unsigned char storage[sizeof(ProductionSettings)];
    // The filler makes sure that the zeros found later come from creating the record and not from
    // memory that happened to be clear.
    std::memset(storage, 0xAB, sizeof storage);
    // The empty parentheses ask for value-initialisation. The check then looks at each byte of the
    // storage, so padding between members has to be zero as well.
    auto* settings = new (storage) ProductionSettings();
    EXPECT_TRUE(std::all_of(std::begin(storage), std::end(storage),
                            [](unsigned char byte) { return byte == 0; }));
    // An object built with placement new is not destroyed by its storage going out of scope, so
    // the destructor is called by hand.
    settings->~ProductionSettings();
}

// The accessor returns a view into the record it is given, so the view must not outlive that
// record. The size is written out apart from the member, which lets a test notice a resized field.
struct TextField {
    const char* name;
    std::span<char> (*field)(ProductionSettings&);
    std::size_t size;
};

// The member's name becomes the text for messages. The lambda captures nothing, so it converts to
// a plain function pointer, and the span takes its length from the array itself, which makes the
// later comparison with bytes a real check.
#define QZ_TEXT_FIELD(member, bytes)                                                     \
    TextField {                                                                          \
#member, [](ProductionSettings & s) { return std::span<char>(s.member); }, bytes \
    }

// Every text field with its size; INI values and edits reach each of them.
const TextField kTextFields[] = {
    QZ_TEXT_FIELD(WriteFileName, 160), QZ_TEXT_FIELD(DiskLabel, 80),
    QZ_TEXT_FIELD(FwFileName, 256),    QZ_TEXT_FIELD(SwImgPath, 256),
    QZ_TEXT_FIELD(SwDstFolder, 256),   QZ_TEXT_FIELD(VenderID, 10),
    QZ_TEXT_FIELD(ProductID, 10),      QZ_TEXT_FIELD(StringA, 70),
    QZ_TEXT_FIELD(StringB, 70),        QZ_TEXT_FIELD(String3, 70),
    QZ_TEXT_FIELD(StringC, 70),        QZ_TEXT_FIELD(ProductRevsion, 12),
    QZ_TEXT_FIELD(VerifyVenderID, 10), QZ_TEXT_FIELD(VerifyProductID, 10),
    QZ_TEXT_FIELD(VerifyStringA, 70),  QZ_TEXT_FIELD(VerifyStringB, 70),
    QZ_TEXT_FIELD(DiskName, 70),       QZ_TEXT_FIELD(VolumeLabel, 70),
    QZ_TEXT_FIELD(HDDFwRev, 20),       QZ_TEXT_FIELD(StringMaxSn, 72),
    QZ_TEXT_FIELD(ProductModel, 32),
};

// Filled from device replies and edits, up to their last byte.
const TextField kFixedWidthFields[] = {
    QZ_TEXT_FIELD(inquiryVendor, 8),         QZ_TEXT_FIELD(inquiryProduct, 16),
    QZ_TEXT_FIELD(identityManufacturer, 32), QZ_TEXT_FIELD(identityProduct, 32),
    QZ_TEXT_FIELD(identitySerial, 20),
};

#undef QZ_TEXT_FIELD

// Longer than any field listed above, the largest being 256 bytes, so each copy has to cut.
const std::string kLongestIniValue(2047, 'x');

TEST(ProductionSettings, LongestIniValueFillsEachTextFieldToOneLessThanItsSize) {
    for (const TextField& entry : kTextFields) {
        auto settings = std::make_unique<ProductionSettings>();
        std::span<char> field = entry.field(*settings);
        // ASSERT stops here because the expected text below is worked out from the listed size.
        // VenderID with 10 bytes then keeps nine characters.
        ASSERT_EQ(field.size(), entry.size) << entry.name;
        EXPECT_FALSE(CopyText(field, kLongestIniValue)) << entry.name;
        EXPECT_EQ(FieldText(field), kLongestIniValue.substr(0, entry.size - 1)) << entry.name;
    }
}

// No byte is kept for a NUL: identitySerial with 20 bytes holds 20 characters, and reading it must
// stop at the end of the field.
TEST(ProductionSettings, FixedWidthFieldsHoldTheirWholeSize) {
    for (const TextField& entry : kFixedWidthFields) {
        auto settings = std::make_unique<ProductionSettings>();
        std::span<char> field = entry.field(*settings);
        ASSERT_EQ(field.size(), entry.size) << entry.name;
        CopyFixedWidth(field, kLongestIniValue);
        EXPECT_EQ(FieldText(field), kLongestIniValue.substr(0, entry.size)) << entry.name;
    }
}

// Both texts fill their fields exactly, with 8 and 16 characters. The space at the end of the
// vendor has to survive, so FieldText must not trim padding.
TEST(ProductionSettings, InquiryFieldsReadApartWhenBothAreFull) {
    ProductionSettings settings{};
    CopyFixedWidth(settings.inquiryVendor, "QUAZENT ");
    CopyFixedWidth(settings.inquiryProduct, "PORTABLE DISK 3X");
    EXPECT_EQ(FieldText(settings.inquiryVendor), "QUAZENT ");
    EXPECT_EQ(FieldText(settings.inquiryProduct), "PORTABLE DISK 3X");
}

TEST(SettingsGlobals, StartValuesAndReset) {
    // These lines hold only while nothing earlier in the same process has changed the settings.
    EXPECT_EQ(ParallelFlashType.load(), kParallelFlashTypeNone);
    EXPECT_EQ(EnQZR921StandbyTime.load(), 0);
    EXPECT_EQ(MPAutorun.load(), 0);
    EXPECT_EQ(StandbyTimerSupported.load(), 0);

    // Each value set here differs from its start value, otherwise a setting the reset forgot would
    // go unnoticed.
    ParallelFlashType = 1;
    EnQZR921StandbyTime = 1;
    MPSafeRemove = 1;
    MPAutorun = 3;
    freeSpaceCheckOn = 1;
    ParallelFamilyPresent = 1;
    StringSourceCtlSupported = 1;
    // Sets only bit 31, the highest of the mask, so a reset of just the lower bits would show.
    ChipTypeMask = 0x80000000u;
    ReferenceChip = 0x1503;
    ResetSettingsGlobals();

    EXPECT_EQ(ParallelFlashType.load(), kParallelFlashTypeNone);
    EXPECT_EQ(EnQZR921StandbyTime.load(), 0);
    EXPECT_EQ(MPSafeRemove.load(), 0);
    EXPECT_EQ(MPAutorun.load(), 0);
    EXPECT_EQ(freeSpaceCheckOn.load(), 0);
    EXPECT_EQ(ParallelFamilyPresent.load(), 0);
    EXPECT_EQ(StringSourceCtlSupported.load(), 0);
    EXPECT_EQ(ChipTypeMask.load(), 0u);
    EXPECT_EQ(ReferenceChip.load(), 0);
}

}  // namespace
}  // namespace records
