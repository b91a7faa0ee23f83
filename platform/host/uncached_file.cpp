/*
 * Opens a file for direct transfers, falls back to a buffered descriptor where needed, and moves
 * aligned blocks through it in sequence. OpenUncachedFile picks the path: CreateNew yields a
 * write-only descriptor, anything else a read-only one, so a given object serves one direction.
 * Both directions share Transfer, which advances position_. File calls go through the given table,
 * apart from the removal of a new file that could not be reopened.
 */
#include "platform/host/uncached_file.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace host {
namespace {

constexpr unsigned kNewFileMode = 0666;  // less the umask, as any new file

// Both the address and the length must be multiples of the alignment; a length of 0 passes.
bool Aligned(const std::uint8_t* data, std::size_t length) {
    return reinterpret_cast<std::uintptr_t>(data) % platform::kUncachedAlignment == 0 &&
           length % platform::kUncachedAlignment == 0;
}

class DescriptorFile final : public platform::UncachedFile {
  public:
    DescriptorFile(const SystemCalls& calls, int fd, bool direct)
        : calls_(calls), fd_(fd), direct_(direct) {}
    ~DescriptorFile() override { calls_.close(fd_); }
    DescriptorFile(const DescriptorFile&) = delete;
    DescriptorFile& operator=(const DescriptorFile&) = delete;

    std::size_t write(const std::uint8_t* data, std::size_t length) override {
        return Transfer(data, length, [&](std::size_t done) {
            return calls_.pwrite(fd_, data + done, length - done,
                                 position_ + static_cast<std::int64_t>(done));
        });
    }
    std::size_t read(std::uint8_t* data, std::size_t length) override {
        return Transfer(data, length, [&](std::size_t done) {
            return calls_.pread(fd_, data + done, length - done,
                                position_ + static_cast<std::int64_t>(done));
        });
    }
    bool finish() override { return direct_ || calls_.fsync(fd_) == 0; }
    bool bypassesCache() const override { return direct_; }

  private:
    template <typename Step>
    std::size_t Transfer(const std::uint8_t* data, std::size_t length, Step step) {
        // Checked for buffered descriptors too, so a misaligned caller gets 0 in either mode.
        if (!Aligned(data, length)) {
            return 0;
        }
        std::size_t done = 0;
        while (done < length) {
            // For 8192 bytes of which the first step moves 4096, the second call is step(4096): it
            // starts 4096 bytes into the buffer and at position_ + 4096.
            const long moved = step(done);
            if (moved < 0 && errno == EINTR) {
                continue;
            }
            if (moved <= 0) {
                break;  // an error, the end of the file or a full volume
            }
            done += static_cast<std::size_t>(moved);
        }
        // Moved once, after the loop: the steps add done to position_ themselves, so advancing
        // inside would count bytes twice.
        position_ += static_cast<std::int64_t>(done);
        return done;
    }

    // Held by reference: the table must outlive the file, whose destructor still calls close.
    const SystemCalls& calls_;
    int fd_;
    bool direct_;
    std::int64_t position_ = 0;
};

std::unique_ptr<platform::UncachedFile> OpenDirectOrBuffered(const SystemCalls& calls,
                                                             const std::filesystem::path& file,
                                                             int flags) {
    bool direct = true;
    int fd = calls.open(file.c_str(), flags | O_DIRECT, 0);
    // Only EINVAL leads to the buffered try; other errors, such as a missing file, fail at once.
    if (fd < 0 && errno == EINVAL) {
        direct = false;
        fd = calls.open(file.c_str(), flags, 0);
    }
    if (fd < 0) {
        return nullptr;
    }
    return std::make_unique<DescriptorFile>(calls, fd, direct);
}

std::unique_ptr<platform::UncachedFile> CreateNew(const SystemCalls& calls,
                                                  const std::filesystem::path& file) {
    const int made =
        calls.open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
    // An existing file makes O_EXCL fail here, before the removal below could touch it.
    if (made < 0) {
        return nullptr;
    }
    calls.close(made);
    auto opened = OpenDirectOrBuffered(calls, file, O_WRONLY | O_CLOEXEC);
    if (!opened) {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
    }
    return opened;
}

}  // namespace

std::unique_ptr<platform::UncachedFile> OpenUncachedFile(const SystemCalls& calls,
                                                         const std::filesystem::path& file,
                                                         platform::UncachedOpen how) {
    if (how == platform::UncachedOpen::CreateNew) {
        return CreateNew(calls, file);
    }
    return OpenDirectOrBuffered(calls, file, O_RDONLY | O_CLOEXEC);
}

}  // namespace host
