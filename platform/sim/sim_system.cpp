#include "platform/sim/sim_system.h"

#include <cstdio>

namespace sim {

SimSystem::SimSystem(const WorldSpec& spec, std::filesystem::path mutexFolder,
                     SystemDialogs& dialogs)
    : osVersion_(spec.osVersion),
      mutexFolder_(std::move(mutexFolder)),
      dialogs_(dialogs),
      echo_(spec.echoDebug),
      programFolder_(std::filesystem::temp_directory_path()) {}

std::unique_ptr<platform::NamedMutex> SimSystem::openNamedMutex(const std::string& name) {
    return OpenFileMutex(mutexFolder_, name);
}

std::filesystem::path SimSystem::programFolder() {
    std::lock_guard lock(mutex_);
    return programFolder_;
}

void SimSystem::setProgramFolder(std::filesystem::path folder) {
    std::lock_guard lock(mutex_);
    programFolder_ = std::move(folder);
}

// The program's embedded resources are not part of the simulation yet.
std::span<const std::uint8_t> SimSystem::resource(const std::string&, const std::string&) {
    return {};
}

void SimSystem::debugOutput(const std::string& line) {
    std::lock_guard lock(mutex_);
    debugLines_.push_back(line);
    if (echo_) {
        std::fprintf(stderr, "[debug] %s\n", line.c_str());
    }
}

std::vector<std::string> SimSystem::debugLines() const {
    std::lock_guard lock(mutex_);
    return debugLines_;
}

void SimSystem::clearDebugLines() {
    std::lock_guard lock(mutex_);
    debugLines_.clear();
}

void SimSystem::setEcho(bool echo) {
    std::lock_guard lock(mutex_);
    echo_ = echo;
}

}  // namespace sim
