#pragma once
// The program's option "--set-unlock-password rd|customer": asks twice for
// the new password at the terminal, without echo, and stores its digest
// in programFolder.
#include <filesystem>
#include <optional>

namespace station {

// The option's exit status when argv holds it, nullopt otherwise.
std::optional<int> RunUnlockOption(int argc, char** argv,
                                   const std::filesystem::path& programFolder);

}  // namespace station
