/*
 * Answers the program's system calls from state that a test can set and inspect. One mutex guards
 * the program folder, file version, given resources, debug lines and echo flag, so they can be
 * changed on one thread while another reads them. Named mutexes take another path, to lock files
 * in the folder given at construction.
 */
#include "platform/sim/sim_system.h"

#include <cstdio>

#include "platform/embedded_resources.h"

namespace sim {

SimSystem::SimSystem(const WorldSpec& spec, std::filesystem::path mutexFolder,
                     SystemDialogs& dialogs)
    : osVersion_(spec.osVersion),
      mutexFolder_(std::move(mutexFolder)),
      dialogs_(dialogs),
      echo_(spec.echoDebug),
      programFolder_(std::filesystem::temp_directory_path()) {}

std::unique_ptr<platform::NamedMutex> SimSystem::openNamedMutex(const std::string& name) {
    // Needs no lock, as no method here changes mutexFolder_ after construction.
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

std::string SimSystem::fileVersion() {
    std::lock_guard lock(mutex_);
    return fileVersion_;
}

void SimSystem::setFileVersion(std::string version) {
    std::lock_guard lock(mutex_);
    fileVersion_ = std::move(version);
}

// A test's own resource comes first (an empty one hides the program's).
std::span<const std::uint8_t> SimSystem::resource(const std::string& type,
                                                  const std::string& name) {
    std::lock_guard lock(mutex_);
    // find() rather than operator[], which would add an empty entry and so hide the embedded
    // resource from then on.
    const auto given = givenResources_.find({type, name});
    if (given != givenResources_.end()) {
        return given->second;
    }
    return platform::FindEmbeddedResource(type, name);
}

void SimSystem::setResource(const std::string& type, const std::string& name,
                            std::vector<std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    givenResources_[{type, name}] = std::move(bytes);
}

void SimSystem::debugOutput(const std::string& line) {
    std::lock_guard lock(mutex_);
    // Kept whether or not echo is on. Printing under the same lock gives stderr the order of
    // debugLines_.
    debugLines_.push_back(line);
    if (echo_) {
        std::fprintf(stderr, "[debug] %s\n", line.c_str());
    }
}

// Returns a copy, so the caller can walk it while other threads add lines.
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
