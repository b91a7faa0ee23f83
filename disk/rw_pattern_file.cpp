/*
 * Turns the text of a pattern file into bytes, one bank at a time. ReadHexPatternFile resolves and
 * opens the path, DecodeHexPattern pushes the characters one by one through a BankDecoder, and
 * LoadRwPattern keeps bank 0 in the shared RwPatternBuffers. The load must be over before another
 * thread reads the pattern, because the bytes themselves are not atomic.
 */
#include "disk/rw_pattern_file.h"

#include <fstream>

#include "disk/volume_paths.h"

namespace disk {

RwPattern RwPatternBuffers;

namespace {

constexpr int kLetterBase = 10;
constexpr int kNoDigit = -1;

// The digit a character stands for, or kNoDigit for a skipped one.
int PatternDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'Z') {
        return kLetterBase + (c - 'A');
    }
    if (c >= 'a' && c <= 'z') {
        return kLetterBase + (c - 'a');
    }
    return kNoDigit;
}

// Feeds decoded bytes of the stream past the banks before the wanted one
// into the buffer.
class BankDecoder {
  public:
    BankDecoder(std::uint8_t* buffer, std::uint64_t skipBytes)
        : buffer_(buffer), skip_(skipBytes) {}

    bool full() const { return stored_ == kRwPatternBytes; }
    std::int32_t stored() const { return static_cast<std::int32_t>(stored_); }

    void feed(char c) {
        const int digit = PatternDigit(c);
        if (digit == kNoDigit) {
            return;
        }
        if (high_ == kNoDigit) {
            high_ = digit;
            return;
        }
        // "4G" gives 4 x 16 + 16 = 80; "ZZ" gives 35 x 16 + 35 = 595, which the mask cuts to 83.
        const auto byte = static_cast<std::uint8_t>((high_ * 16 + digit) & 0xFF);
        high_ = kNoDigit;
        if (skip_ > 0) {
            --skip_;
        } else {
            buffer_[stored_++] = byte;
        }
    }

  private:
    std::uint8_t* buffer_;
    std::uint64_t skip_;
    std::size_t stored_ = 0;
    int high_ = kNoDigit;  // the first digit of a pair, while it waits for the second
};

}  // namespace

std::int32_t ReadHexPatternFile(const char* path, std::uint8_t* buffer, std::int32_t bank) {
    if (path == nullptr || buffer == nullptr || bank < 0) {
        return 0;
    }
    const auto hostFile = ResolveHostPath(path);
    if (!hostFile) {
        return 0;
    }
    std::ifstream file(*hostFile);
    if (!file) {
        return 0;
    }
    return DecodeHexPattern(file, buffer, bank);
}

std::int32_t DecodeHexPattern(std::istream& text, std::uint8_t* buffer, std::int32_t bank) {
    if (buffer == nullptr || bank < 0) {
        return 0;
    }
    // Bank 2 skips 131,072 decoded bytes, which is 262,144 digits of text.
    BankDecoder decoder(buffer, static_cast<std::uint64_t>(bank) * kRwPatternBytes);
    // Asking full() first leaves the rest of the stream unread and keeps feed, which has no bounds
    // check, inside the buffer. A single digit left over at the end of the text yields no byte.
    for (char c; !decoder.full() && text.get(c);) {
        decoder.feed(c);
    }
    return decoder.stored();
}

std::int32_t LoadRwPattern(const char* path) {
    const std::int32_t stored = ReadHexPatternFile(path, RwPatternBuffers.bytes.data(), 0);
    RwPatternBuffers.storedBytes = stored;
    // Set last, so a thread that sees the flag also sees the count and bytes stored before it.
    RwPatternBuffers.loaded = true;
    return stored;
}

void ResetRwPattern() {
    RwPatternBuffers.bytes.fill(0);
    RwPatternBuffers.storedBytes = 0;
    RwPatternBuffers.loaded = false;
}

}  // namespace disk
