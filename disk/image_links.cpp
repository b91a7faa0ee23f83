#include "disk/image_links.h"

#include <filesystem>
#include <set>
#include <system_error>

#include "disk/volume_paths.h"

namespace disk {
namespace {

namespace fs = std::filesystem;

// Whether path lies in folder (or is it); both canonical.
bool IsInside(const fs::path& path, const fs::path& folder) {
    auto part = path.begin();
    for (const auto& folderPart : folder) {
        if (part == path.end() || *part != folderPart) {
            return false;
        }
        ++part;
    }
    return true;
}

// A depth-first walk over the image's folders that follows folder links,
// each real folder entered once: a folder met again while it is still being
// walked closes a loop.
class LinkWalk {
  public:
    explicit LinkWalk(fs::path root) : root_(std::move(root)) {}

    std::optional<std::string> Walk(const fs::path& folder) {
        walking_.insert(folder);
        std::error_code error;
        for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator();
             it.increment(error)) {
            if (auto fault = Entry(*it)) {
                return fault;
            }
        }
        walking_.erase(folder);
        walked_.insert(folder);
        return std::nullopt;
    }

  private:
    std::optional<std::string> Entry(const fs::directory_entry& entry) {
        std::error_code error;
        if (!entry.is_symlink(error)) {
            const bool enter = entry.is_directory(error) && !walked_.contains(entry.path());
            return enter ? Walk(entry.path()) : std::nullopt;
        }
        const fs::path target = fs::canonical(entry.path(), error);
        if (error) {
            const bool loop = error == std::errc::too_many_symbolic_link_levels;
            return Text(loop ? "makes a loop" : "leads nowhere", entry.path().string());
        }
        if (!IsInside(target, root_)) {
            return Text("leads outside the image folder",
                        entry.path().string() + " -> " + target.string());
        }
        if (!fs::is_directory(target, error) || walked_.contains(target)) {
            return std::nullopt;
        }
        return walking_.contains(target) ? Text("makes a loop", entry.path().string())
                                         : Walk(target);
    }

    static std::string Text(const std::string& what, const std::string& link) {
        return "The software image holds a symbolic link that " + what + ": " + link;
    }

    fs::path root_;
    std::set<fs::path> walking_;
    std::set<fs::path> walked_;
};

}  // namespace

std::optional<std::string> SoftwareImageLinkFault(std::string_view imageFolder) {
    const auto folder = ResolveHostPath(imageFolder);
    std::error_code error;
    const fs::path root = folder ? fs::canonical(*folder, error) : fs::path{};
    if (!folder || error) {
        return std::nullopt;  // no folder: the copy and the compare fail on their own
    }
    return LinkWalk(root).Walk(root);
}

}  // namespace disk
