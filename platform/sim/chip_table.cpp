#include "platform/sim/chip_table.h"

namespace sim {
namespace {

// Types 2, 10 and 31 exist in the numbering but no chip reports itself as
// one: they get no INQUIRY code. Types 27-30 answer neither INQUIRY code nor
// firmware info and are told apart by status bits 5-6.
constexpr std::array<ChipInfo, kChipTypeCount> kChips = {{
    {0, "No", "", "", true, 0, false},  // names a chip number no table knows
    {1, "412", "q412", "q412C0", true, 0, false},
    {2, "412", "", "", true, 0, false},
    {3, "412", "q414", "q412C1", true, 0, false},
    {4, "416", "q416", "q416C1", true, 0, false},
    {5, "416", "q416", "q416C0", true, 0, false},
    {6, "416", "q416", "q416C3", true, 0, false},
    {7, "416", "q416", "q416E", true, 0, false},
    {8, "287", "q287", "", true, 0, false},
    {9, "628", "q628", "", true, 0, false},
    {10, "629", "", "", true, 0, false},
    {11, "631", "q631", "", true, 0, true},
    {12, "632", "q632", "", true, 0, true},
    {13, "857", "q857", "", true, 0, true},
    {14, "414", "q414", "q414A2", true, 0, false},
    {15, "414", "q414", "q414A1", true, 0, false},
    {16, "414", "q414", "q414A3", true, 0, false},
    {17, "705", "q705", "", true, 0, false},
    {18, "706", "q706", "", true, 0, false},
    {19, "845", "q845", "", true, 0, true},
    {20, "939", "q939", "", true, 0, true},
    {21, "921", "q921", "", true, 0, true},
    {22, "922", "q922", "", true, 0, true},
    {23, "923", "q923", "", true, 0, true},
    {24, "925", "q925", "", true, 0, true},
    {25, "949", "q949", "", true, 0, true},
    {26, "413", "q413", "", true, 0, false},
    {27, "414", "", "", false, 0, false},
    {28, "415", "", "", false, 1, false},
    {29, "416", "", "", false, 2, false},
    {30, "412", "", "", false, 3, false},
    {31, "413", "", "", true, 0, false},
}};

}  // namespace

const std::array<ChipInfo, kChipTypeCount>& ChipTable() {
    return kChips;
}

const ChipInfo& ChipInfoOf(std::uint8_t chipType) {
    return kChips[chipType < kChipTypeCount ? chipType : 0];
}

}  // namespace sim
