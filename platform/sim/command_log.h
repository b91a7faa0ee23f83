#pragma once
// What a simulated bridge saw: one record per pass-through request, so that
// a test asserts on the bytes that really went out.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/device_io.h"

namespace sim {

struct CommandRecord {
    std::string path;  // the path the handle was opened with
    std::array<std::uint8_t, platform::ScsiPassThroughRequest::kMaxCdbLength> cdb{};
    std::uint8_t cdbLength = 0;
    platform::DataDirection direction = platform::DataDirection::Out;
    std::uint32_t transferLength = 0;  // as requested
    std::uint32_t timeOutSeconds = 0;
    bool hasDataBuffer = false;
    std::vector<std::uint8_t> dataOut;  // data-out bytes as they arrived
    std::uint64_t atMs = 0;             // clock time when the command arrived

    // What the bridge answered.
    bool callOk = false;
    std::uint8_t scsiStatus = 0;
    std::uint32_t transferred = 0;

    std::vector<std::uint8_t> cdbBytes() const { return {cdb.begin(), cdb.begin() + cdbLength}; }
    std::uint8_t opcode() const { return cdb[0]; }
};

}  // namespace sim
