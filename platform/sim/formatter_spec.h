#pragma once
// What a world says about its system formatter and the labels it sets
// (world-file keys in [world], formatter_world_keys.h).
#include <cstdint>

namespace sim {

struct FormatterSpec {
    static constexpr std::uint32_t kAlways = 0xFFFFFFFF;

    bool available = true;            // false: no formatter library at all
    std::uint32_t failures = 0;       // formats that report failure before one works; kAlways: all
    bool neverDone = false;           // formats end without reporting completion
    std::uint32_t labelFailures = 0;  // label changes refused before one is taken; kAlways: all
};

}  // namespace sim
