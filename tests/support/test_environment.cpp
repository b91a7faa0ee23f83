/*
 * Installs a platform and its dialogs for one scope, then removes them in reverse order and resets
 * the process state.
 */
#include "tests/support/test_environment.h"

#include "tests/support/process_state.h"

namespace support {

TestEnvironment::TestEnvironment(platform::Platform& platform, platform::Dialogs* dialogs,
                                 std::string_view folderPrefix)
    : folder_(folderPrefix) {
    ResetProcessState();
    platform::install(&platform);
    platform::installDialogs(dialogs);
}

TestEnvironment::~TestEnvironment() {
    platform::installDialogs(nullptr);
    platform::install(nullptr);
    // folder_ is destroyed after this body, so the files go last.
    ResetProcessState();
}

void TestEnvironment::installDialogs(platform::Dialogs* dialogs) {
    platform::installDialogs(dialogs);
}

}  // namespace support
