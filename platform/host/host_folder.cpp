#include "platform/host/host_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::host {
namespace {

DIR* Listing(void* listing) {
    return static_cast<DIR*>(listing);
}

// The entry's kind as its look-up by path would see it: the listing's own
// type unless that is a link or unknown, which only a look-up resolves.
bool IsFolder(int folder, const dirent& entry) {
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) {
        return entry.d_type == DT_DIR;
    }
    struct stat facts {};
    return ::fstatat(folder, entry.d_name, &facts, 0) == 0 && S_ISDIR(facts.st_mode);
}

}  // namespace

HostFolder::HostFolder(const std::filesystem::path& path, Use use) {
    if (use == Use::LookUp) {
        descriptor_ = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        return;
    }
    DIR* listing = ::opendir(path.c_str());
    if (listing != nullptr) {
        listing_ = listing;
        descriptor_ = ::dirfd(listing);
    }
}

HostFolder::~HostFolder() {
    if (listing_ != nullptr) {
        ::closedir(Listing(listing_));
    } else if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

std::optional<FolderEntry> HostFolder::Next() {
    if (listing_ == nullptr) {
        return std::nullopt;
    }
    const dirent* entry = ::readdir(Listing(listing_));
    if (entry == nullptr) {
        return std::nullopt;
    }
    return FolderEntry{entry->d_name, IsFolder(descriptor_, *entry)};
}

}  // namespace platform::host
