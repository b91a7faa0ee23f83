// The station's chip traits against the simulated chips, where both describe
// the device itself: the chip number, whether it names a chip at all, and
// where its configuration memory lives.
#include <gtest/gtest.h>

#include "platform/sim/chip_table.h"
#include "records/chip_traits.h"

namespace {

TEST(ChipTraitsAndSimulatedChips, DescribeTheSameDevices) {
    static_assert(sim::kChipTypeCount == records::kChipTypeCount);
    for (std::size_t row = 0; row < sim::ChipTable().size(); ++row) {
        const sim::ChipInfo& chip = sim::ChipTable()[row];
        ASSERT_EQ(chip.chipType, row) << "the simulated chips are in chip-type order";
        const records::ChipTraits& traits = records::ChipTraitsOf(chip.chipType);
        EXPECT_EQ(records::ChipNumberOf(chip.chipType), chip.chipNumber) << int{chip.chipType};
        EXPECT_EQ(traits.identification == records::Identification::StatusWord, !chip.firmwareInfo)
            << int{chip.chipType};
        EXPECT_EQ(traits.configStore == records::ConfigStore::SpiFlash, chip.configInFlash)
            << int{chip.chipType};
    }
}

}  // namespace
