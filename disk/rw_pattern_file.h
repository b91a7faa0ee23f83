#pragma once
// The data pattern of the read/write test and its file.
//
// The pattern file is text in which every ASCII letter or digit is one digit
// of a stream: '0'-'9' count 0-9, a letter of either case 10 plus its
// distance from 'A' (so 'G' is 16 and 'Z' 35); every other character is
// skipped. Digits pair up in order, across lines: first x 16 + second, modulo
// 256, is one byte. Bank k is bytes k x 65,536 to k x 65,536 + 65,535 of the
// stream.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iosfwd>

namespace disk {

inline constexpr std::size_t kRwPatternBytes = 65536;

// The station-wide pattern: bank 0 of the pattern file. The run fills it on
// the window thread once per program, before any worker starts; workers
// read it without a lock.
struct RwPattern {
    std::array<std::uint8_t, kRwPatternBytes> bytes{};
    std::atomic<bool> loaded{false};  // the run has read the file (set even when it was missing)
    std::atomic<std::int32_t> storedBytes{0};  // how much of it the file gave
};
extern RwPattern RwPatternBuffers;

// The bytes of the wanted bank stored into buffer (65,536 bytes) from its
// start: 65,536 when the file was long enough, fewer when it ended early (the
// rest of the buffer keeps what it held), 0 when it cannot be opened or the
// bank is negative. The path is a host path or a station path.
std::int32_t ReadHexPatternFile(const char* path, std::uint8_t* buffer, std::int32_t bank);
// The same from an open text: read only as far as the bank needs.
std::int32_t DecodeHexPattern(std::istream& text, std::uint8_t* buffer, std::int32_t bank);

// The run's one load: bank 0 of the file into RwPatternBuffers, its count
// kept in storedBytes, and the loaded flag set. Returns the count.
std::int32_t LoadRwPattern(const char* path);

// Back to the program-start state: all zero, not loaded (tests).
void ResetRwPattern();

}  // namespace disk
