/*
 * Keeps one Argon2id digest per unlock key in a small text file and checks typed passwords against
 * it with libsodium. Provisioning checks the length, makes the digest, keeps the other lines and
 * replaces the whole file; verifying finds the key's line and lets the library compare. Both take
 * the first word of a line from kKeyNames. A digest that cannot be had comes back as an empty
 * optional, which verifying treats as no match.
 */
#include "station/settings_unlock.h"

#include <sodium.h>

#include <array>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/host/durable_file.h"
#include "station/station_paths.h"

namespace station {
namespace {

struct KeyName {
    UnlockKey key;
    std::string_view name;
};
// These names are stored in the file, so renaming one leaves its digest unfound.
constexpr std::array<KeyName, 2> kKeyNames{
    {{UnlockKey::Rd, "rd"}, {UnlockKey::Customer, "customer"}}};

// No digest file is larger than its two lines; anything bigger is not one.
constexpr std::uintmax_t kMaxUnlockFileSize = 4096;
constexpr std::string_view kDigestPrefix = "$argon2id$";

bool SodiumReady() {
    // sodium_init gives 0 the first time, 1 when already done and -1 on failure. The static keeps
    // the answer, a failure included, for the rest of the run.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::optional<std::string> ReadSmallFile(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error) ||
        std::filesystem::file_size(file, error) > kMaxUnlockFileSize || error) {
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // A failed open is neither good nor at its end; an empty file is still good and gives an empty
    // text.
    if (!in.good() && !in.eof()) {
        return std::nullopt;
    }
    return bytes.str();
}

// A line "name digest" with a complete Argon2id digest text.
std::optional<std::string> DigestOnLine(const std::string& line, std::string_view name) {
    // The length test comes first so that the character after the name exists. The space must
    // follow, or "rdx" would pass for "rd".
    if (line.size() <= name.size() || line.compare(0, name.size(), name) != 0 ||
        line[name.size()] != ' ') {
        return std::nullopt;
    }
    std::string digest = line.substr(name.size() + 1);
    if (digest.size() >= crypto_pwhash_STRBYTES || digest.rfind(kDigestPrefix, 0) != 0) {
        return std::nullopt;
    }
    return digest;
}

// The file's lines for the other keys, to keep them when one is replaced.
std::string LinesWithout(const std::string& text, std::string_view name) {
    std::istringstream lines(text);
    std::string kept;
    for (std::string line; std::getline(lines, line);) {
        // Drops every line of the key, doubled ones too, and blank lines. Each kept line gets a
        // line feed, so the new line never joins a last line that lacked one.
        if (!line.empty() && line.rfind(std::string(name) + ' ', 0) != 0) {
            kept += line + '\n';
        }
    }
    return kept;
}

std::optional<std::string> MakeDigest(std::string_view password, UnlockCost cost) {
    std::array<char, crypto_pwhash_STRBYTES> digest{};
    // The library draws a new salt per call, so the same password gives a different digest each
    // time. It fails when the memory asked for cannot be had.
    if (!SodiumReady() || crypto_pwhash_str(digest.data(), password.data(), password.size(),
                                            cost.opsLimit, cost.memLimit) != 0) {
        return std::nullopt;
    }
    return std::string(digest.data());
}

}  // namespace

UnlockCost ModerateUnlockCost() {
    return {crypto_pwhash_OPSLIMIT_MODERATE, crypto_pwhash_MEMLIMIT_MODERATE};
}

UnlockCost InteractiveUnlockCost() {
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

std::optional<UnlockKey> UnlockKeyNamed(std::string_view name) {
    for (const KeyName& entry : kKeyNames) {
        if (entry.name == name) {
            return entry.key;
        }
    }
    return std::nullopt;
}

std::string_view UnlockKeyName(UnlockKey key) {
    for (const KeyName& entry : kKeyNames) {
        if (entry.key == key) {
            return entry.name;
        }
    }
    return {};
}

std::filesystem::path DefaultUnlockPath() {
    return InProgramFolder(std::string(kUnlockFileName));
}

std::optional<std::string> ReadUnlockDigest(const std::filesystem::path& file, UnlockKey key) {
    const auto text = ReadSmallFile(file);
    if (!text) {
        return std::nullopt;
    }
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);) {
        // A malformed line for the key is passed over; the first well-formed one counts.
        if (auto digest = DigestOnLine(line, UnlockKeyName(key))) {
            return digest;
        }
    }
    return std::nullopt;
}

bool VerifyUnlockPassword(const std::filesystem::path& file, UnlockKey key,
                          std::string_view typed) {
    if (typed.empty() || typed.size() > kMaxUnlockPasswordLength || !SodiumReady()) {
        return false;
    }
    const auto digest = ReadUnlockDigest(file, key);
    return digest && crypto_pwhash_str_verify(digest->c_str(), typed.data(), typed.size()) == 0;
}

ProvisionResult ProvisionUnlockPassword(const std::filesystem::path& file, UnlockKey key,
                                        std::string_view password, UnlockCost cost) {
    if (password.empty()) {
        return ProvisionResult::EmptyPassword;
    }
    // The same limit as in VerifyUnlockPassword; a longer password could be stored but would never
    // unlock.
    if (password.size() > kMaxUnlockPasswordLength) {
        return ProvisionResult::TooLong;
    }
    const auto digest = MakeDigest(password, cost);
    if (!digest) {
        return ProvisionResult::HashFailed;
    }
    // The file is touched only after the digest is made, so a failed digest leaves it as it was. A
    // missing file counts as empty text, which lets the first password create it.
    const std::string others = LinesWithout(ReadSmallFile(file).value_or(""), UnlockKeyName(key));
    const std::string text = others + std::string(UnlockKeyName(key)) + ' ' + *digest + '\n';
    return platform::host::ReplaceFileDurably(file, text) ? ProvisionResult::Done
                                                          : ProvisionResult::WriteFailed;
}

std::string_view ProvisionResultText(ProvisionResult result) {
    switch (result) {
        case ProvisionResult::Done:
            return "The unlock password has been set.";
        case ProvisionResult::EmptyPassword:
            return "An empty unlock password is not allowed.";
        case ProvisionResult::TooLong:
            return "The unlock password is too long (at most 256 characters).";
        case ProvisionResult::HashFailed:
            return "The unlock password could not be digested.";
        case ProvisionResult::WriteFailed:
            return "The unlock file could not be written.";
    }
    return "";
}

}  // namespace station
