/*
 * Checks names and paths taken from a world file and reports a problem as message text, empty when
 * there is none. ResolveInside first judges the path as written, then resolves it on disk to catch
 * symbolic links. It accepts a path that does not exist, so a file about to be read needs
 * RegularFileProblem as well.
 */
#include "platform/sim/world_loader_paths.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "platform/sim/world_loader_text.h"

namespace sim {
namespace {

namespace fs = std::filesystem;

bool NameCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
}

// True when inner is folder or lies below it; both in canonical form.
bool IsWithin(const fs::path& inner, const fs::path& folder) {
    // Compares whole components: /w/ab against /w/a gives "../ab" and is outside, while the folder
    // itself gives "." and counts as within.
    const auto relative = inner.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

std::string NameProblem(std::string_view name) {
    if (name.empty()) {
        return "needs a name, e.g. [bridge b01]";
    }
    if (name.size() > kWorldNameChars) {
        return "the name " + Echo(name) + " has " + std::to_string(name.size()) +
               " characters; a name may have " + std::to_string(kWorldNameChars);
    }
    if (name == "." || name == ".." || !std::all_of(name.begin(), name.end(), NameCharacter)) {
        return "the name " + Echo(name) +
               " is not a plain name of letters, digits, '-', '_' and '.' (nor \".\" or \"..\")";
    }
    return {};
}

InsidePath ResolveInside(const fs::path& base, std::string_view text, const std::string& baseName) {
    const fs::path given(text);
    if (text.empty()) {
        return {{}, "is empty; give a path relative to " + baseName};
    }
    // Joining an absolute path to the folder would replace the folder. On Windows "C:x" has only a
    // root name and "\x" only a root directory, hence both tests.
    if (given.has_root_name() || given.has_root_directory()) {
        return {{}, Echo(text) + " is an absolute path; give one relative to " + baseName};
    }
    // Normalising moves any surplus ".." to the front: "a/../b" becomes "b" and passes,
    // "a/../../b" becomes "../b" and is refused.
    const auto normal = given.lexically_normal();
    if (!normal.empty() && *normal.begin() == "..") {
        return {{}, Echo(text) + " leaves " + baseName};
    }
    std::error_code error;
    const auto folder = fs::weakly_canonical(fs::absolute(base.empty() ? "." : base, error), error);
    const auto target = error ? fs::path{} : fs::weakly_canonical(folder / normal, error);
    if (error) {
        return {{}, Echo(text) + " cannot be looked up: " + error.message()};
    }
    if (!IsWithin(target, folder)) {
        return {{}, Echo(text) + " leads out of " + baseName + " through a symbolic link"};
    }
    return {target, {}};
}

std::string RegularFileProblem(const fs::path& file) {
    std::error_code error;
    // A missing file may set error too, so its type is tested first.
    const auto status = fs::status(file, error);
    if (status.type() == fs::file_type::not_found) {
        return "does not exist";
    }
    if (error) {
        return "cannot be looked up: " + error.message();
    }
    if (fs::is_directory(status)) {
        return "is a folder, not a file";
    }
    if (!fs::is_regular_file(status)) {
        return "is not a regular file (a device, a FIFO or a socket)";
    }
    return {};
}

}  // namespace sim
