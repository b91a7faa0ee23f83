// The named mutex as a host lock file (platform/host): a lock that really
// excludes another process, in the folder the world chose.
#include <cctype>
#include <cstdio>
#include <random>
#include <system_error>

#include "platform/host/lock_file_mutex.h"
#include "platform/host/process_id.h"
#include "platform/host/system_calls.h"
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
    return file;
}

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
               ("qz-sim-mutex-" + std::to_string(host::ProcessId()) + "-" + token);
    }();
    return folder;
}

std::unique_ptr<platform::NamedMutex> OpenFileMutex(const std::filesystem::path& folder,
                                                    const std::string& name) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return host::OpenLockFileMutex(host::HostSystemCalls(), folder.string(), FileNameOf(name));
}

}  // namespace sim
