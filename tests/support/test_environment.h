#pragma once
// The scope of one test: a platform (and dialogs) installed, every piece of
// process-wide state at its program-start value both when the scope begins
// and when it ends, so that the order of tests cannot matter, and a fresh
// temporary folder, removed at the end.
//
//   sim::SimPlatform platform(support::InTestProcess(spec), support::ClockOptions());
//   sim::RecordingDialogs dialogs;
//   support::TestEnvironment environment(platform, &dialogs);
//   environment.write("RWPattern.txt", text);
//
// Declare the platform and the dialogs before the environment: they must
// outlive it.
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "tests/support/temporary_folder.h"

namespace support {

class TestEnvironment {
  public:
    // dialogs: nullptr leaves the unattended answers, whose texts go to the
    // debug output.
    explicit TestEnvironment(platform::Platform& platform, platform::Dialogs* dialogs = nullptr,
                             std::string_view folderPrefix = "qz-test-");
    ~TestEnvironment();
    TestEnvironment(const TestEnvironment&) = delete;
    TestEnvironment& operator=(const TestEnvironment&) = delete;

    // Puts other dialogs in place for the rest of the scope.
    void installDialogs(platform::Dialogs* dialogs);

    const std::filesystem::path& folder() const { return folder_.path(); }
    // Writes bytes into a file below the folder; the file's path.
    std::filesystem::path write(const std::filesystem::path& name, const std::string& bytes) const {
        return folder_.write(name, bytes);
    }

  private:
    TemporaryFolder folder_;
};

}  // namespace support
