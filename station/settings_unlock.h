#pragma once
// The passwords that unlock the settings panels. The station holds no
// password of its own: each is provisioned on the station and kept only as
// a salted, slow one-way digest (Argon2id) in "QZMassProd.unlock" beside the
// program, one "name digest" line per password. The settings loader never
// reads that file. A password with no digest unlocks nothing.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace station {

inline constexpr std::string_view kUnlockFileName = "QZMassProd.unlock";
// Longer typed texts are refused unread: no operator types one.
inline constexpr std::size_t kMaxUnlockPasswordLength = 256;

// "rd" for the station's own build mode, "customer" for the customer build.
enum class UnlockKey { Rd, Customer };

// The cost of the digest; the digest text records it, so any cost verifies.
struct UnlockCost {
    unsigned long long opsLimit;
    std::size_t memLimit;
};
UnlockCost ModerateUnlockCost();     // what provisioning uses
UnlockCost InteractiveUnlockCost();  // the library's fast limits

std::optional<UnlockKey> UnlockKeyNamed(std::string_view name);
std::string_view UnlockKeyName(UnlockKey key);
std::filesystem::path DefaultUnlockPath();  // the program folder's file

// The digest stored for key; nullopt when the file is missing, unreadable,
// or holds no well-formed line for it.
std::optional<std::string> ReadUnlockDigest(const std::filesystem::path& file, UnlockKey key);

// True only when a digest for key is there and typed matches it exactly.
bool VerifyUnlockPassword(const std::filesystem::path& file, UnlockKey key, std::string_view typed);

enum class ProvisionResult { Done, EmptyPassword, TooLong, HashFailed, WriteFailed };

// Stores the digest of password for key, keeping the other key's line.
ProvisionResult ProvisionUnlockPassword(const std::filesystem::path& file, UnlockKey key,
                                        std::string_view password, UnlockCost cost);
std::string_view ProvisionResultText(ProvisionResult result);

}  // namespace station
