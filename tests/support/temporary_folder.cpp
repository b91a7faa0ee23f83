/*
 * Makes uniquely named folders and reads and writes whole files as bytes. A TemporaryFolder owns
 * its folder until its destructor removes it.
 */
#include "tests/support/temporary_folder.h"

#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

namespace support {
namespace {

// create_directory reports whether it made the folder: a name some other
// test or process already has is never taken over.
std::filesystem::path FreshFolder(std::string_view prefix) {
    std::random_device random;
    const auto base = std::filesystem::temp_directory_path();
    std::filesystem::path path;
    do {
        // False means the folder already exists, so another number is drawn; other failures throw
        // and end the loop.
        path = base / (std::string(prefix) + std::to_string(random()));
    } while (!std::filesystem::create_directory(path));
    return path;
}

}  // namespace

TemporaryFolder::TemporaryFolder(std::string_view prefix) : path_(FreshFolder(prefix)) {}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    // The error_code overload reports failures without throwing, since an exception leaving a
    // destructor would end the process.
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TemporaryFolder::write(const std::filesystem::path& name,
                                             const std::string& bytes) const {
    const auto file = path_ / name;
    WriteFile(file, bytes);
    return file;
}

const std::filesystem::path& ProcessMutexFolder() {
    // Made on the first call and kept until normal process exit.
    static const TemporaryFolder folder("qz-test-mutex-");
    return folder.path();
}

void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    // Binary mode keeps line ends as given; an existing file is replaced, not appended to.
    std::ofstream(file, std::ios::binary) << bytes;
}

std::optional<std::string> ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream content;
    // An empty file sets failbit on content, yet str() still gives an empty string, distinct from
    // nullopt.
    content << in.rdbuf();
    return content.str();
}

}  // namespace support
