#pragma once
// The file side of the folder compare: one look-up of each path it checks,
// the file opened for reading when its bytes are wanted, and the block
// compare of two files' bytes in two buffers a walk keeps for all its files.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>

#include "platform/host/host_folder.h"
#include "platform/host/read_only_file.h"

namespace disk {

// The content compare reads 1 MiB at a time from each file: the host's
// read-ahead keeps a disk streaming with reads of that size, and two blocks
// that stay in the processor's cache compare twice as fast as diff does,
// where blocks of 16 MiB fell behind it.
inline constexpr std::size_t kCompareBlockBytes = 1024 * 1024;

using PathKind = platform::host::FileKind;

struct PathFacts {
    PathKind kind = PathKind::Missing;
    std::uint64_t size = 0;
    // Two-second steps of the last-write time (a DOS time's). Steps of the
    // UTC time: the local time a DOS time holds is off by whole minutes, so
    // it falls into the same steps.
    std::int64_t timeStep = 0;
};

// A path looked up once, links followed, and opened when its bytes are
// wanted (platform/host/read_only_file.h): by its host path, or by its name
// in a folder the walk holds open.
class ComparedFile {
  public:
    ComparedFile(const std::filesystem::path& path, bool openForReading);
    ComparedFile(const platform::host::HostFolder& folder, const char* name, bool openForReading);

    const PathFacts& facts() const { return facts_; }
    bool isOpen() const { return file_.isOpen(); }
    // Up to length bytes; fewer only at the end of the file or on an error.
    std::size_t Read(char* buffer, std::size_t length) const { return file_.Read(buffer, length); }

  private:
    platform::host::ReadOnlyFile file_;
    PathFacts facts_;
};

// The two blocks of a content compare, kept across the files of a walk and
// grown to the largest block it needed. Never zero-filled: every byte
// compared was read first.
class CompareBuffers {
  public:
    bool Reserve(std::size_t bytes);
    char* master() { return master_.get(); }
    char* copy() { return copy_.get(); }

  private:
    std::unique_ptr<char[]> master_;
    std::unique_ptr<char[]> copy_;
    std::size_t bytes_ = 0;
};

// The content compare's loop over two sources of size bytes each, in
// blocks of kCompareBlockBytes; read(fromMaster, buffer, length) brings up
// to length bytes of one side. A read that brings nothing before the end,
// or fewer bytes from one side than from the other, is a mismatch.
template <typename Read>
[[nodiscard]] bool CompareBlocks(Read read, std::uint64_t size, CompareBuffers& buffers) {
    const auto blockBytes =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, kCompareBlockBytes));
    if (!buffers.Reserve(blockBytes)) {
        return false;
    }
    for (std::uint64_t remaining = size; remaining > 0;) {
        const auto wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(remaining, blockBytes));
        const std::size_t fromMaster = read(true, buffers.master(), wanted);
        const std::size_t fromCopy = read(false, buffers.copy(), wanted);
        if (fromCopy == 0 || fromMaster != fromCopy ||
            std::memcmp(buffers.master(), buffers.copy(), fromCopy) != 0) {
            return false;
        }
        remaining -= fromCopy;
    }
    return true;
}

// The bytes of two opened files of size bytes each.
[[nodiscard]] bool SameContent(const ComparedFile& master, const ComparedFile& copy,
                               std::uint64_t size, CompareBuffers& buffers);

}  // namespace disk
