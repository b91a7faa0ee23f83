#pragma once
// The names a world file gives its hubs and bridges, and the files and
// folders it names. Names end up in file names (a drive's image is
// "<bridge>-master.img") and paths stay inside the folder they are given
// relative to, so a world file cannot make or read files elsewhere.
#include <filesystem>
#include <string>
#include <string_view>

namespace sim {

// Names are kept short enough for a file name with a suffix, and for a message.
inline constexpr std::size_t kWorldNameChars = 64;

// Why name is not a plain name (1 to kWorldNameChars letters, digits, '-',
// '_' and '.', neither "." nor ".."); empty when it is one.
std::string NameProblem(std::string_view name);

struct InsidePath {
    std::filesystem::path path;  // absolute, symbolic links resolved
    std::string error;           // empty when path is good
};

// text as a path relative to base (baseName says which folder, for the
// message) that stays inside it: no absolute path, no ".." that leaves it,
// no symbolic link on the way that resolves outside. The path need not exist.
InsidePath ResolveInside(const std::filesystem::path& base, std::string_view text,
                         const std::string& baseName);

// Why file is no regular file to read (missing, a folder, a device, a FIFO);
// empty when it is one. Symbolic links are followed.
std::string RegularFileProblem(const std::filesystem::path& file);

}  // namespace sim
