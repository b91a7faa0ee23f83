#include "platform/host/durable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <system_error>

namespace platform::host {
namespace {

constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask, as any new file
constexpr int kNameTries = 8;

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The file to replace: through a link to the file it names.
std::filesystem::path Target(const std::filesystem::path& file) {
    std::error_code error;
    const auto target = std::filesystem::canonical(file, error);
    return error ? file : target;
}

// A new file of a name nobody else uses, beside the target.
int CreateBeside(const std::filesystem::path& target, std::string& name) {
    std::random_device random;
    for (int i = 0; i < kNameTries; ++i) {
        name = target.string() + ".new" + std::to_string(random());
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

bool KeepPermissions(int fd, const std::filesystem::path& target) {
    struct stat old {};
    if (::stat(target.c_str(), &old) != 0) {
        return errno == ENOENT;  // a new file: the umask's permissions
    }
    return ::fchmod(fd, old.st_mode & 07777) == 0;
}

bool FillAndSync(int fd, const std::filesystem::path& target, std::string_view bytes) {
    const bool filled = KeepPermissions(fd, target) && WriteAll(fd, bytes) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    return filled && closed;
}

// The rename is in the folder's entries: flushed there, it survives a
// power cut too. Some file systems refuse to sync a folder; the rename
// stands all the same.
void SyncFolder(const std::filesystem::path& folder) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

bool ReplaceFileDurably(const std::filesystem::path& file, std::string_view bytes) {
    const std::filesystem::path target = Target(file);
    std::string temporary;
    const int fd = CreateBeside(target, temporary);
    if (fd < 0) {
        return false;
    }
    if (!FillAndSync(fd, target, bytes) || ::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    SyncFolder(target.parent_path());
    return true;
}

}  // namespace platform::host
