/*
 * Looks for the password option among the program's arguments and carries it out at the terminal.
 * The exit status is 0 when the password was stored, 1 when typing or storing it failed and 2 when
 * the key name is missing or unknown.
 */
#include "station/unlock_option.h"

#include <cstring>
#include <iostream>
#include <string>

#include "platform/host/terminal_password.h"
#include "station/settings_unlock.h"

namespace station {
namespace {

constexpr const char* kOption = "--set-unlock-password";

int SetPassword(UnlockKey key, const std::filesystem::path& file) {
    const auto first =
        platform::host::ReadPasswordWithoutEcho("New unlock password: ", kMaxUnlockPasswordLength);
    const auto again =
        platform::host::ReadPasswordWithoutEcho("Type it again: ", kMaxUnlockPasswordLength);
    // The two empty cases are tested first, since an optional without a value must not be
    // dereferenced.
    if (!first || !again || *first != *again) {
        std::cerr << "QZMassProd: the passwords differ or were not read; nothing was changed.\n";
        return 1;
    }
    const ProvisionResult result = ProvisionUnlockPassword(file, key, *first, ModerateUnlockCost());
    (result == ProvisionResult::Done ? std::cout : std::cerr)
        << ProvisionResultText(result) << '\n';
    return result == ProvisionResult::Done ? 0 : 1;
}

}  // namespace

std::optional<int> RunUnlockOption(int argc, char** argv,
                                   const std::filesystem::path& programFolder) {
    for (int i = 1; i < argc; ++i) {
        // The whole argument must match, and the first match decides; later arguments are not
        // searched.
        if (std::strcmp(argv[i], kOption) != 0) {
            continue;
        }
        // The bound is tested before argv[i + 1] is read, so an option at the very end gives the
        // usage text.
        const auto key = i + 1 < argc ? UnlockKeyNamed(argv[i + 1]) : std::nullopt;
        if (!key) {
            std::cerr << "usage: QZMassProd " << kOption << " rd|customer\n";
            return 2;
        }
        return SetPassword(*key, programFolder / kUnlockFileName);
    }
    return std::nullopt;
}

}  // namespace station
