// The named mutex as a lock file under an advisory exclusive lock. This is
// the one file of the simulation that needs the host system's calls: a lock
// that really excludes another process cannot be had from the standard
// library alone.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <random>

#include "platform/sim/sim_system.h"

namespace sim {
namespace {

// Mutex names may hold characters a file name cannot ("Global\x").
std::string FileNameOf(const std::string& name) {
    std::string file;
    for (const char c : name) {
        const bool plain = std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
        file += plain ? c : '_';
    }
    return file + ".lock";
}

class FileMutex final : public platform::NamedMutex {
  public:
    explicit FileMutex(int fd) : fd_(fd) {}
    ~FileMutex() override { ::close(fd_); }

    void lock() override {
        threads_.lock();
        if (depth_++ == 0) {
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }

    void unlock() override {
        if (--depth_ == 0) {
            ::flock(fd_, LOCK_UN);
        }
        threads_.unlock();
    }

  private:
    int fd_;
    std::recursive_mutex threads_;  // threads sharing this handle; the owner may re-lock
    int depth_ = 0;                 // guarded by threads_
};

}  // namespace

// The pid alone can name a folder that a killed process with a recycled pid
// left behind: such a folder would count as someone else's and stay, so a
// random part makes the name this process's own.
std::filesystem::path DefaultMutexFolder() {
    static const std::filesystem::path folder = [] {
        std::random_device entropy;
        char token[17];
        std::snprintf(token, sizeof token, "%08x%08x", entropy(), entropy());
        return std::filesystem::temp_directory_path() /
               ("qz-sim-mutex-" + std::to_string(static_cast<long>(::getpid())) + "-" + token);
    }();
    return folder;
}

std::unique_ptr<platform::NamedMutex> OpenFileMutex(const std::filesystem::path& folder,
                                                    const std::string& name) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const auto file = folder / FileNameOf(name);
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        return nullptr;
    }
    return std::make_unique<FileMutex>(fd);
}

}  // namespace sim
