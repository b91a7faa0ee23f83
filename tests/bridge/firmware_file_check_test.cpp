// The firmware-file check on files made by the project's own maker, for
// every family, with the short and unreadable files it must refuse.
#include "bridge/firmware_file_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/chip_type.h"
#include "tests/support/sim_world.h"
#include "tests/support/temporary_folder.h"
#include "tools/fwmaker/fwmaker.h"

namespace {

using fwmaker::Bytes;
using records::MakeChipAndRevision;

class FirmwareFileCheck : public testing::Test {
  protected:
    // Writes the file and checks it for the chip type and revision.
    int Check(const Bytes& file, records::ChipType chipType, std::uint8_t revision = 1) {
        const auto path = folder_.write("fw.bin", std::string(file.begin(), file.end()));
        return bridge::CheckFirmwareFile(path.c_str(), MakeChipAndRevision(chipType, revision));
    }
    std::vector<std::string> boxes() const { return sim_.dialogs().texts(); }

    support::SimWorld sim_{support::OneRootWorld("fw-check"), support::Boxes::Recorded};
    support::TemporaryFolder folder_{"qz-fw-check-"};
};

struct Case {
    records::ChipType fileFor;  // the family whose layout the file has
    const char* chipNumber;
    records::ChipType chip;
    std::uint8_t revision;
    int accepted;
};

// The family rules, chip by chip: each file is made in the layout of the
// family it is for, and checked against the chip of a bridge.
const Case kCases[] = {
    {9, "6281", 9, 1, 1},   {9, "6281", 11, 1, 1},  {9, "6281", 12, 1, 1},  {9, "6281", 13, 1, 1},
    {9, "6281", 19, 1, 1},  {9, "6281", 20, 1, 1},  {9, "6281", 4, 1, 0},   {11, "6321", 11, 1, 1},
    {11, "6321", 12, 1, 1}, {11, "6321", 13, 1, 0}, {13, "8571", 13, 1, 1}, {13, "8571", 11, 1, 0},
    {1, "4122", 1, 3, 1},   {1, "4121", 1, 3, 0},   {1, "6281", 1, 1, 1},   {1, "4122", 1, 1, 0},
    {4, "4162", 4, 3, 1},   {4, "4162", 4, 2, 0},   {4, "4161", 4, 2, 1},   {7, "416E", 7, 1, 1},
    {7, "416E", 7, 5, 1},   {7, "4161", 7, 1, 0},   {10, "6293", 10, 4, 1}, {15, "4140", 15, 1, 1},
    {16, "4141", 16, 1, 0}, {18, "7061", 18, 1, 1}, {19, "8451", 19, 9, 1}, {19, "9391", 19, 1, 0},
    {20, "9391", 20, 1, 1}, {21, "921", 21, 1, 1},  {21, "923", 21, 1, 1},  {21, "925", 21, 1, 1},
    {21, "922", 21, 1, 0},  {22, "922", 22, 1, 1},  {23, "923", 23, 1, 1},  {24, "925", 24, 1, 1},
    {24, "921", 24, 1, 0},  {25, "949", 25, 1, 1},  {25, "948", 25, 1, 0},  {26, "7061", 26, 1, 1},
    {26, "4131", 26, 1, 0}, {31, "6281", 31, 1, 1}, {2, "4122", 2, 1, 0},   {8, "2871", 8, 1, 0},
    {17, "7051", 17, 1, 0}, {0, "6281", 0, 1, 0},
};

TEST_F(FirmwareFileCheck, FollowsEachFamilysRule) {
    for (const auto& c : kCases) {
        const Bytes file = c.fileFor >= 21 && c.fileFor <= 24
                               ? fwmaker::MakeImage256K(c.chipNumber, false)
                               : fwmaker::MakeFirmwareFile(c.fileFor, c.chipNumber);
        EXPECT_EQ(Check(file, c.chip, c.revision), c.accepted)
            << "file " << c.chipNumber << " for chip type " << int(c.chip) << " revision "
            << int(c.revision);
    }
    EXPECT_TRUE(boxes().empty());
}

TEST_F(FirmwareFileCheck, TheOldestChipsTakeAnyFileEvenAnEmptyOne) {
    for (records::ChipType chip = 27; chip <= 30; ++chip) {
        EXPECT_EQ(Check({}, chip), 1) << int(chip);
        EXPECT_EQ(Check(fwmaker::MakeFirmwareFile(9, "4161"), chip), 1) << int(chip);
    }
}

TEST_F(FirmwareFileCheck, ASignatureBlockOfTheWrongFamilyIsNotRead) {
    // A 416E file keeps its block at 0x4000; at offset 0 there is none.
    Bytes file = fwmaker::FirmwareBody(0x10000, 1);
    fwmaker::PutSignatureAt(file, 0, records::kQzt416E, "416E");
    EXPECT_EQ(Check(file, records::kQzt416E), 0);
    fwmaker::PutSignature(file, records::kQzt416E, "416E");
    EXPECT_EQ(Check(file, records::kQzt416E), 1);
}

TEST_F(FirmwareFileCheck, RefusesAFileTooShortForTheBlock) {
    // Ten bytes at offset 0 are the whole block; nine are not.
    Bytes file = fwmaker::MakeFirmwareFile(9, "6281");
    file.resize(10);
    EXPECT_EQ(Check(file, 9), 1);
    EXPECT_EQ(Check(Bytes(file.begin(), file.begin() + 9), 9), 0);
    EXPECT_EQ(Check({}, 26), 0) << "no block is no chip number";
    Bytes at4000 = fwmaker::MakeFirmwareFile(18, "7061");
    at4000.resize(0x4009);
    EXPECT_EQ(Check(at4000, 18), 0);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(FirmwareFileCheck, AShortReadAt0x1000IsNoBlockThere) {
    // A 632 block at 0 and a file ending inside 0x1000..0x1009.
    Bytes file = fwmaker::MakeFirmwareFile(11, "6321");
    file.resize(0x1004);
    EXPECT_EQ(Check(file, 11), 1);
    EXPECT_EQ(Check(file, 13), 0);
}

TEST_F(FirmwareFileCheck, TakesThe628BlockAt0x1000) {
    Bytes file = fwmaker::FirmwareBody(0x10000, 5);
    fwmaker::PutSignatureAt(file, 0x1000, records::kQzt628, "6281");
    for (const records::ChipType chip : {9, 11, 12, 13, 19, 20}) {
        EXPECT_EQ(Check(file, chip), 1) << int(chip);
    }
    EXPECT_EQ(Check(file, 4), 0);
}

TEST_F(FirmwareFileCheck, A628TextWithoutTheSignatureBytesIsNoFamilyFile) {
    Bytes file = fwmaker::MakeFirmwareFile(9, "6281");
    file[0] = 0;  // the block at 0 no longer signed, nor the one at 0x1000
    file[0x1000] = 0;
    EXPECT_EQ(Check(file, 11), 0);
    EXPECT_EQ(Check(file, 9), 1) << "chip type 9 compares the text alone";
    file[0x1000] = 0x55;
    EXPECT_EQ(Check(file, 11), 1);
}

TEST_F(FirmwareFileCheck, SaysWhenTheFileCannotBeOpened) {
    const auto missing = folder_.path() / "none.bin";
    EXPECT_EQ(bridge::CheckFirmwareFile(missing.c_str(), MakeChipAndRevision(27, 1)), 0);
    EXPECT_EQ(bridge::CheckFirmwareFile(folder_.path().c_str(), MakeChipAndRevision(9, 1)), 0);
    EXPECT_EQ(bridge::CheckFirmwareFile(nullptr, MakeChipAndRevision(9, 1)), 0);
    ASSERT_EQ(boxes().size(), 3u);
    const auto box = sim_.dialogs().boxes()[0];
    EXPECT_EQ(box.text, "Open Firmware File Error!!");
    EXPECT_EQ(box.caption, "Error");
    EXPECT_FALSE(box.hasOwner);
}

}  // namespace
