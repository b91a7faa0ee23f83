#pragma once
// Defects a test plants in a simulated flash chip, SPI or parallel: bits
// that no program clears, and a chip that stays busy and takes no program
// or erase.
#include <cstdint>

namespace sim {

struct FlashDefects {
    std::uint8_t stuckHighBits = 0;  // these bits of every byte stay 1 when programmed
    bool staysBusy = false;
};

}  // namespace sim
