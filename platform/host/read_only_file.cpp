/*
 * Takes a file's facts once, in the constructor, and keeps the descriptor when reading was asked
 * for and the open worked. Both constructors go through LookUp. Read then continues from the
 * descriptor's own position, so successive calls move through the file.
 */
#include "platform/host/read_only_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host/host_folder.h"

namespace platform::host {
namespace {

FileKind KindOf(mode_t mode) {
    if (S_ISDIR(mode)) {
        return FileKind::Folder;
    }
    return S_ISREG(mode) ? FileKind::File : FileKind::Other;
}

FileFacts FactsOf(const struct stat& facts) {
    return FileFacts{KindOf(facts.st_mode), static_cast<std::uint64_t>(facts.st_size),
                     static_cast<std::int64_t>(facts.st_mtim.tv_sec),
                     static_cast<std::int64_t>(facts.st_mtim.tv_nsec)};
}

}  // namespace

ReadOnlyFile::ReadOnlyFile(const std::filesystem::path& path, bool openForReading) {
    // AT_FDCWD makes a relative path start at the working directory, as a plain open would.
    LookUp(AT_FDCWD, path.c_str(), openForReading);
}

ReadOnlyFile::ReadOnlyFile(const HostFolder& folder, const char* name, bool openForReading) {
    LookUp(folder.descriptor(), name, openForReading);
}

void ReadOnlyFile::LookUp(int folder, const char* name, bool openForReading) {
    struct stat facts {};
    if (openForReading) {
        descriptor_ = ::openat(folder, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    const bool known = descriptor_ >= 0 ? ::fstat(descriptor_, &facts) == 0
                                        : ::fstatat(folder, name, &facts, 0) == 0;
    // On any failure, a refused look-up included, the facts keep their defaults and the kind stays
    // Missing.
    if (known) {
        facts_ = FactsOf(facts);
    }
}

ReadOnlyFile::~ReadOnlyFile() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

std::size_t ReadOnlyFile::Read(char* buffer, std::size_t length) const {
    std::size_t got = 0;
    while (descriptor_ >= 0 && got < length) {
        const ssize_t now = ::read(descriptor_, buffer + got, length - got);
        if (now < 0 && errno == EINTR) {
            continue;
        }
        // An error after some bytes ends the loop too: the caller gets the count so far.
        if (now <= 0) {
            break;
        }
        got += static_cast<std::size_t>(now);
    }
    return got;
}

}  // namespace platform::host
