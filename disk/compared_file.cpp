#include "disk/compared_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <new>

namespace disk {
namespace {

using DosTimeStep = std::chrono::duration<std::int64_t, std::ratio<2>>;

PathKind KindOf(mode_t mode) {
    if (S_ISDIR(mode)) {
        return PathKind::Folder;
    }
    return S_ISREG(mode) ? PathKind::File : PathKind::Other;
}

PathFacts FactsOf(const struct stat& facts) {
    const auto written = std::chrono::seconds(facts.st_mtim.tv_sec) +
                         std::chrono::nanoseconds(facts.st_mtim.tv_nsec);
    return PathFacts{KindOf(facts.st_mode), static_cast<std::uint64_t>(facts.st_size),
                     std::chrono::floor<DosTimeStep>(written).count()};
}

}  // namespace

ComparedFile::ComparedFile(const std::filesystem::path& path, bool openForReading) {
    struct stat facts {};
    if (openForReading) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    const bool known = fd_ >= 0 ? ::fstat(fd_, &facts) == 0 : ::stat(path.c_str(), &facts) == 0;
    if (known) {
        facts_ = FactsOf(facts);
    }
}

ComparedFile::~ComparedFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::size_t ComparedFile::Read(char* buffer, std::size_t length) const {
    std::size_t got = 0;
    while (fd_ >= 0 && got < length) {
        const ssize_t now = ::read(fd_, buffer + got, length - got);
        if (now < 0 && errno == EINTR) {
            continue;
        }
        if (now <= 0) {
            break;
        }
        got += static_cast<std::size_t>(now);
    }
    return got;
}

bool CompareBuffers::Reserve(std::size_t bytes) {
    if (bytes <= bytes_ && master_) {
        return true;
    }
    const std::size_t wanted = std::max<std::size_t>(bytes, 1);
    master_.reset(new (std::nothrow) char[wanted]);
    copy_.reset(new (std::nothrow) char[wanted]);
    bytes_ = master_ && copy_ ? wanted : 0;
    return bytes_ != 0;
}

bool SameContent(const ComparedFile& master, const ComparedFile& copy, std::uint64_t size,
                 CompareBuffers& buffers) {
    if (!master.isOpen() || !copy.isOpen()) {
        return false;
    }
    return CompareBlocks(
        [&](bool fromMaster, char* buffer, std::size_t length) {
            return (fromMaster ? master : copy).Read(buffer, length);
        },
        size, buffers);
}

}  // namespace disk
