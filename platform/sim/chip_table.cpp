/*
 * Holds one constant row per chip type and hands out references to it, so callers share the same
 * data and copy nothing. A row's position is its lookup key: ChipInfoOf indexes by chip type and
 * never compares the chipType field, so rows must stay in numeric order without gaps. Neither chip
 * number nor INQUIRY code identifies a type by itself: types 4 to 7 share "416" and "q416", and
 * only their revision texts differ.
 */
#include "platform/sim/chip_table.h"

namespace sim {
namespace {

// Types 2, 10 and 31 exist in the numbering but no chip reports itself as
// one: they get no INQUIRY code. Types 27-30 answer neither INQUIRY code nor
// firmware info and are told apart by status bits 5-6. Columns left out keep
// the defaults of ChipInfo.
constexpr std::array<ChipInfo, kChipTypeCount> kChips = {{
    {.chipType = 0, .chipNumber = "No"},  // names a chip number no table knows
    {.chipType = 1, .chipNumber = "412", .inquiryCode = "q412", .revisionText = "q412C0"},
    {.chipType = 2, .chipNumber = "412"},
    {.chipType = 3, .chipNumber = "412", .inquiryCode = "q414", .revisionText = "q412C1"},
    {.chipType = 4, .chipNumber = "416", .inquiryCode = "q416", .revisionText = "q416C1"},
    {.chipType = 5, .chipNumber = "416", .inquiryCode = "q416", .revisionText = "q416C0"},
    {.chipType = 6, .chipNumber = "416", .inquiryCode = "q416", .revisionText = "q416C3"},
    {.chipType = 7, .chipNumber = "416", .inquiryCode = "q416", .revisionText = "q416E"},
    {.chipType = 8, .chipNumber = "287", .inquiryCode = "q287"},
    {.chipType = 9, .chipNumber = "628", .inquiryCode = "q628"},
    {.chipType = 10, .chipNumber = "629"},
    {.chipType = 11, .chipNumber = "631", .inquiryCode = "q631", .configInFlash = true},
    {.chipType = 12, .chipNumber = "632", .inquiryCode = "q632", .configInFlash = true},
    {.chipType = 13, .chipNumber = "857", .inquiryCode = "q857", .configInFlash = true},
    {.chipType = 14, .chipNumber = "414", .inquiryCode = "q414", .revisionText = "q414A2"},
    {.chipType = 15, .chipNumber = "414", .inquiryCode = "q414", .revisionText = "q414A1"},
    {.chipType = 16, .chipNumber = "414", .inquiryCode = "q414", .revisionText = "q414A3"},
    {.chipType = 17, .chipNumber = "705", .inquiryCode = "q705"},
    {.chipType = 18, .chipNumber = "706", .inquiryCode = "q706"},
    {.chipType = 19, .chipNumber = "845", .inquiryCode = "q845", .configInFlash = true},
    {.chipType = 20, .chipNumber = "939", .inquiryCode = "q939", .configInFlash = true},
    {.chipType = 21, .chipNumber = "921", .inquiryCode = "q921", .configInFlash = true},
    {.chipType = 22, .chipNumber = "922", .inquiryCode = "q922", .configInFlash = true},
    {.chipType = 23, .chipNumber = "923", .inquiryCode = "q923", .configInFlash = true},
    {.chipType = 24, .chipNumber = "925", .inquiryCode = "q925", .configInFlash = true},
    {.chipType = 25, .chipNumber = "949", .inquiryCode = "q949", .configInFlash = true},
    {.chipType = 26, .chipNumber = "413", .inquiryCode = "q413"},
    {.chipType = 27, .chipNumber = "414", .firmwareInfo = false},
    {.chipType = 28, .chipNumber = "415", .firmwareInfo = false, .statusBits = 1},
    {.chipType = 29, .chipNumber = "416", .firmwareInfo = false, .statusBits = 2},
    {.chipType = 30, .chipNumber = "412", .firmwareInfo = false, .statusBits = 3},
    {.chipType = 31, .chipNumber = "413"},
}};

}  // namespace

// For callers that walk all types. The table has static storage and its texts are string literals,
// so references and string views taken from it stay valid for the whole run.
const std::array<ChipInfo, kChipTypeCount>& ChipTable() {
    return kChips;
}

const ChipInfo& ChipInfoOf(std::uint8_t chipType) {
    // Types from 32 up fall back to row 0 instead of reading past the array: 13 yields "857",
    // while 200 yields the "No" row, with no INQUIRY code or revision text.
    return kChips[chipType < kChipTypeCount ? chipType : 0];
}

}  // namespace sim
