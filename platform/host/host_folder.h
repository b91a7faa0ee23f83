#pragma once
// A folder of the host opened once: listed entry by entry, or kept as the
// base its files are opened from by name (read_only_file.h), so that no
// look-up walks the folder's whole path again.
#include <filesystem>
#include <optional>

namespace platform::host {

// One entry of a listing. The name lives until the next entry is taken.
struct FolderEntry {
    const char* name = nullptr;
    bool folder = false;  // links followed, as a path's look-up follows them
};

class HostFolder {
  public:
    // List reads the entries; LookUp only opens files in the folder, which
    // needs no read permission on it.
    enum class Use { List, LookUp };

    HostFolder(const std::filesystem::path& path, Use use);
    ~HostFolder();
    HostFolder(const HostFolder&) = delete;
    HostFolder& operator=(const HostFolder&) = delete;

    bool isOpen() const { return descriptor_ >= 0; }
    // The descriptor files are opened relative to; -1 when not open.
    int descriptor() const { return descriptor_; }
    // The next entry, "." and ".." among them; nullopt at the end, when the
    // listing fails, or when the folder was not opened for listing.
    std::optional<FolderEntry> Next();

  private:
    void* listing_ = nullptr;  // the system's directory stream
    int descriptor_ = -1;
};

}  // namespace platform::host
