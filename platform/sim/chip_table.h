#pragma once
// What the simulation knows of each chip type 0-31: the chip number, the
// code the chip puts in its INQUIRY data, the revision text it answers, the
// status-word bits of the oldest chips, and where it keeps its
// configuration. The world loader takes a bridge's defaults from here.
#include <array>
#include <cstdint>
#include <string_view>

namespace sim {

inline constexpr std::uint8_t kChipTypeCount = 32;

struct ChipInfo {
    std::uint8_t chipType = 0;
    std::string_view chipNumber = {};    // three characters, "No" for 0
    std::string_view inquiryCode = {};   // INQUIRY bytes 36-39; empty: none
    std::string_view revisionText = {};  // revision text reply; empty: refused
    bool firmwareInfo = true;            // answers the firmware info command
    std::uint8_t statusBits = 0;         // bits 5-6 of the status word
    bool configInFlash = false;          // task-file EEPROM commands reach the SPI flash
};

const std::array<ChipInfo, kChipTypeCount>& ChipTable();
const ChipInfo& ChipInfoOf(std::uint8_t chipType);

}  // namespace sim
