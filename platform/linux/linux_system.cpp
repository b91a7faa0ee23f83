/*
 * Answers questions about the operating system with plain Linux calls: uname, the /proc/self/exe
 * link, standard error and the nice value. The kernel release and the build version go through the
 * same parser, LeadingNumbers, and are then padded or cut to the number of parts their caller
 * needs. A failed uname, link read or setpriority is not reported: the caller gets a fallback
 * value or notices nothing.
 */
#include "platform/linux/linux_system.h"

#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cctype>
#include <sstream>
#include <vector>

#include "platform/build_version.h"
#include "platform/embedded_resources.h"
#include "platform/host/lock_file_mutex.h"

namespace linuxbackend {
namespace {

constexpr std::size_t kFileVersionParts = 4;
constexpr const char* kDebugPrefix = "QZMassProd: ";
constexpr int kNormalNice = 0;
constexpr int kTimeCriticalNice = -15;

// The leading decimal numbers of text, split at dots, up to the first other
// character: "6.1.0-18" -> {6, 1, 0}.
std::vector<std::uint32_t> LeadingNumbers(const std::string& text) {
    // Text that does not start with a digit gives an empty list, and a trailing dot adds no part:
    // "6." gives {6}. Callers resize the result before they index it.
    std::vector<std::uint32_t> numbers;
    std::size_t at = 0;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
        std::uint32_t value = 0;
        for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
            value = value * 10 + static_cast<std::uint32_t>(text[at] - '0');
        }
        numbers.push_back(value);
        if (at >= text.size() || text[at] != '.') {
            break;
        }
        ++at;
    }
    return numbers;
}

}  // namespace

std::string DefaultLockFolder() {
    // Creating a lock file needs both write and search permission on the folder, hence the two
    // flags together.
    return access("/run/lock", W_OK | X_OK) == 0 ? "/run/lock" : "/tmp";
}

std::string FourPartVersion(const std::string& version) {
    auto parts = LeadingNumbers(version);
    parts.resize(kFileVersionParts, 0);
    std::ostringstream text;
    for (std::size_t i = 0; i < kFileVersionParts; ++i) {
        text << (i == 0 ? "" : ".") << parts[i];
    }
    return text.str();
}

platform::OsVersion OsVersionFromRelease(const std::string& release) {
    auto parts = LeadingNumbers(release);
    parts.resize(3, 0);
    platform::OsVersion version;
    version.major = parts[0];
    version.minor = parts[1];
    version.build = parts[2];
    version.isWindowsFamily = false;
    return version;
}

platform::OsVersion LinuxSystem::osVersion() {
    utsname names{};
    return uname(&names) == 0 ? OsVersionFromRelease(names.release) : platform::OsVersion{};
}

std::unique_ptr<platform::NamedMutex> LinuxSystem::openNamedMutex(const std::string& name) {
    // lockFolder_ is passed on as it was given; DefaultLockFolder() is not consulted here.
    return host::OpenLockFileMutex(calls_, lockFolder_, name);
}

std::filesystem::path LinuxSystem::programFolder() {
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    // Only the folder of the link's target is used. When the link cannot be read, the current
    // folder stands in for it.
    return error ? std::filesystem::current_path(error) : program.parent_path();
}

std::string LinuxSystem::fileVersion() {
    return FourPartVersion(std::string(platform::BuildVersion()));
}

std::span<const std::uint8_t> LinuxSystem::resource(const std::string& type,
                                                    const std::string& name) {
    return platform::FindEmbeddedResource(type, name);
}

void LinuxSystem::debugOutput(const std::string& line) {
    // One write per line, so that lines of different threads never mix.
    const std::string text = kDebugPrefix + line + "\n";
    [[maybe_unused]] const auto written = write(STDERR_FILENO, text.data(), text.size());
}

void LinuxSystem::setCurrentThreadPriority(platform::ThreadPriority priority) {
    // Both values are absolute: going back from TimeCritical sets 0, not the nice value the thread
    // had before.
    const int nice =
        priority == platform::ThreadPriority::TimeCritical ? kTimeCriticalNice : kNormalNice;
    // On Linux the nice value of a thread id applies to that thread alone.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice);
}

bool LinuxSystem::closeSystemDialog(const std::string&) {
    return false;
}

}  // namespace linuxbackend
