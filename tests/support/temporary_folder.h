#pragma once
// Folders and files a test makes on the host.
//
//   support::TemporaryFolder folder("qz-run-");
//   folder.write("image/setup.exe", "MZ setup");
//   EXPECT_EQ(support::ReadFile(folder.path() / "image/setup.exe"), "MZ setup");
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace support {

// A folder under the temporary folder made for this object alone (never one
// that was there before), removed with everything in it at the end.
class TemporaryFolder {
  public:
    explicit TemporaryFolder(std::string_view prefix = "qz-test-");
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Writes bytes into a file below the folder; the file's path.
    std::filesystem::path write(const std::filesystem::path& name, const std::string& bytes) const;

  private:
    std::filesystem::path path_;
};

// The one lock folder of this test process. The station opens its
// enumeration mutex once and keeps it for the life of the process, in the
// folder of whichever world was installed then; so every world of a test
// process keeps its named mutexes here, and test processes running side by
// side never meet on one lock. Removed when the process ends.
const std::filesystem::path& ProcessMutexFolder();

// Writes bytes into the file, making its folders.
void WriteFile(const std::filesystem::path& file, const std::string& bytes);
// A whole file as bytes; nullopt when it cannot be read.
std::optional<std::string> ReadFile(const std::filesystem::path& file);

}  // namespace support
