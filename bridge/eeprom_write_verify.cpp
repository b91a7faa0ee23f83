/*
 * Writes the configuration memory and judges success by reading it back. WriteEepromVerified
 * retries the write but not the read. TestEepromWritable saves the contents, has TryPattern write
 * altered copies of them, and uses the last outcome both for its answer and to decide on a
 * restore.
 */
#include "bridge/eeprom_write_verify.h"

#include <algorithm>
#include <array>

#include "bridge/taskfile_commands.h"

namespace bridge {
namespace {

using EepromBytes = std::array<std::uint8_t, kEepromBytes>;

constexpr std::size_t kPatternByte = 120;
// The pairs are complements, so both bytes must hold each bit as 0 and as 1. Memory that already
// held AA 55 would pass the first pattern without changing, but not the second.
constexpr std::uint8_t kPatterns[2][2] = {{0xAA, 0x55}, {0x55, 0xAA}};

int WriteUntilTaken(const char* path, const std::uint8_t* image, std::int32_t tries) {
    if (tries == 0) {
        tries = 1;
    }
    for (std::int32_t i = 0; i < tries; ++i) {
        if (WriteBridgeEeprom(path, image, kEepromBytes) != 0) {
            return 1;
        }
    }
    return 0;
}

// What a pattern test learnt of the memory's contents.
enum class Contents { Saved, Changed, Unknown };

struct PatternOutcome {
    bool taken = false;
    Contents contents = Contents::Unknown;
};

PatternOutcome TryPattern(const char* path, const EepromBytes& saved, const std::uint8_t* pattern) {
    EepromBytes written = saved;
    written[kPatternByte] = pattern[0];
    written[kPatternByte + 1] = pattern[1];
    EepromBytes readBack{};
    if (WriteBridgeEeprom(path, written.data(), kEepromBytes) == 0 ||
        ReadBridgeEeprom(path, readBack.data(), kEepromBytes) == 0) {
        // Leaves the contents Unknown, which makes the caller restore them: the write may have
        // gone through before the read failed.
        return {};
    }
    return {readBack[kPatternByte] == pattern[0] && readBack[kPatternByte + 1] == pattern[1],
            readBack == saved ? Contents::Saved : Contents::Changed};
}

}  // namespace

int WriteEepromVerified(const char* path, const std::uint8_t* image, std::int32_t tries) {
    if (WriteUntilTaken(path, image, tries) == 0) {
        return 0;
    }
    EepromBytes readBack{};
    if (ReadBridgeEeprom(path, readBack.data(), kEepromBytes) == 0) {
        return 0;
    }
    return std::equal(readBack.begin(), readBack.end(), image) ? 1 : 0;
}

int TestEepromWritable(const char* path) {
    EepromBytes saved{};
    if (ReadBridgeEeprom(path, saved.data(), kEepromBytes) == 0) {
        return 0;
    }
    PatternOutcome outcome;
    for (const auto* pattern : kPatterns) {
        outcome = TryPattern(path, saved, pattern);
        // Stopping here keeps the failed outcome, whose contents field describes the last attempt.
        if (!outcome.taken) {
            break;
        }
    }
    if (outcome.contents != Contents::Saved) {
        // The answer stands whatever this write does.
        static_cast<void>(WriteBridgeEeprom(path, saved.data(), kEepromBytes));
    }
    return outcome.taken ? 1 : 0;
}

}  // namespace bridge
