#pragma once
// Faults a test (or a world file) plants in one simulated bridge. A rule
// matches commands by operation code and, optionally, one more CDB byte, and
// strikes the nth matching command (and, with count, the ones after it).
//
//   bridge.faults().add(sim::FaultRule::On(0xDF).withByte(11, 0xFD).nth(2).checkCondition());
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/error_codes.h"

namespace sim {

enum class FaultKind {
    CheckCondition,  // call ok, SCSI status 0x02, nothing transferred
    CallFails,       // the pass-through call itself fails with an error code
    ErrorLeft,       // the call succeeds (status GOOD, data moved) but leaves an error code
    ShortTransfer,   // status GOOD, only shortLength bytes moved
    CorruptData,     // status GOOD, the bytes at corruptOffsets XORed with corruptXor
    Slow,            // the command answers delayMs of clock time later; past the
                     // request's time-out the host aborts it and the call fails
    Vanish,          // the device drops off the bus instead of answering
};

struct ByteMatch {
    std::size_t index = 0;
    std::uint8_t value = 0;
};

struct FaultRule {
    std::uint8_t opcode = 0;
    std::optional<ByteMatch> byte;
    std::uint32_t nthTime = 1;  // 1-based: the first matching command is 1
    std::uint32_t times = 1;    // how many matching commands from the nth on; 0: all
    FaultKind kind = FaultKind::CheckCondition;
    platform::ErrorCode error = platform::kErrorIoDevice;
    std::uint32_t shortLength = 0;
    std::vector<std::uint32_t> corruptOffsets = {0};
    std::uint8_t corruptXor = 0xFF;
    std::uint32_t delayMs = 0;

    static FaultRule On(std::uint8_t opcode);
    FaultRule& withByte(std::size_t index, std::uint8_t value);
    FaultRule& nth(std::uint32_t n);
    FaultRule& forTimes(std::uint32_t count);
    FaultRule& always();
    FaultRule& checkCondition();
    FaultRule& callFails(platform::ErrorCode code = platform::kErrorIoDevice);
    FaultRule& errorLeft(platform::ErrorCode code = platform::kErrorIoDevice);
    FaultRule& shortTransfer(std::uint32_t bytes);
    FaultRule& corrupt(std::vector<std::uint32_t> offsets, std::uint8_t xorMask = 0xFF);
    FaultRule& slow(std::uint32_t milliseconds);
    FaultRule& vanish();

    bool matches(std::span<const std::uint8_t> cdb) const;
};

// "DF:11=FD check nth=2", the form a world file uses; nullopt and a reason
// when the text is not a rule.
std::optional<FaultRule> ParseFaultRule(const std::string& text, std::string* error);

// The rules of one bridge with their match counters. Thread-safe.
class FaultPlan {
  public:
    void add(FaultRule rule);
    void clear();
    std::size_t size() const;
    // Counts the command against every rule and returns the first rule that
    // strikes it, if any.
    std::optional<FaultRule> strike(std::span<const std::uint8_t> cdb);

  private:
    struct Entry {
        FaultRule rule;
        std::uint32_t seen = 0;
    };
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

}  // namespace sim
