// Drives the reader of the read/write test's pattern file over any text and
// bank. It stores a byte for each pair of digit characters that falls in the
// bank, never more than the bank holds, and leaves the rest of the buffer as
// it was. The last byte of the input picks the bank, the one before it how
// many times the rest repeats, so that texts reach past a bank.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "disk/rw_pattern_file.h"
#include "fuzz/fuzz_checks.h"

namespace {

using fuzz::TrapUnless;

constexpr std::uint8_t kUntouched = 0xEE;

bool IsPatternDigit(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::int64_t ExpectedStored(const std::string& text, std::int32_t bank) {
    std::int64_t pairs = 0;
    for (const char c : text) {
        pairs += IsPatternDigit(static_cast<unsigned char>(c)) ? 1 : 0;
    }
    pairs /= 2;
    const std::int64_t inBank = pairs - std::int64_t{bank} * disk::kRwPatternBytes;
    return std::clamp<std::int64_t>(inBank, 0, disk::kRwPatternBytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const auto bank = static_cast<std::int32_t>(static_cast<std::int8_t>(data[size - 1]));
    const std::size_t repeats = 1 + data[size - 2] % 64;
    const std::string once(reinterpret_cast<const char*>(data), size - 2);
    std::string text;
    for (std::size_t i = 0; i < repeats; ++i) {
        text += once;
    }
    // Exactly a bank on the heap, so a write past it is caught.
    std::vector<std::uint8_t> buffer(disk::kRwPatternBytes, kUntouched);
    std::istringstream stream(text);
    const std::int32_t stored = disk::DecodeHexPattern(stream, buffer.data(), bank);
    TrapUnless(stored == (bank < 0 ? 0 : ExpectedStored(text, bank)));
    static const std::vector<std::uint8_t> untouched(disk::kRwPatternBytes, kUntouched);
    TrapUnless(std::memcmp(buffer.data() + stored, untouched.data(), buffer.size() - stored) == 0);
    return 0;
}
