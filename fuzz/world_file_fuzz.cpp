// Drives the world-file loader of the simulation over any text: a malformed
// world gives an error that names its source, never a crash or a world
// half read.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "fuzz/fuzz_checks.h"
#include "platform/sim/world_loader.h"

// Echoed input is cut short, so no message grows with what it quotes.
constexpr std::size_t kLongestError = 400;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // A folder that exists, as a loaded file's own folder does: a flash
    // image name the system refuses must still give an error.
    static const auto folder = std::filesystem::temp_directory_path();
    const auto result = sim::ParseWorld(text, "fuzz.ini", folder);
    fuzz::TrapUnless(result.ok() == result.error.empty());
    // The error must say which file and line to mend, and quote the input
    // only cut short.
    fuzz::TrapUnless(result.ok() || result.error.starts_with("fuzz.ini:"));
    fuzz::TrapUnless(result.error.size() < kLongestError);
    return 0;
}
