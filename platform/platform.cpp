#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>

#include "platform/debug_output.h"

namespace platform {
namespace {

// Neither object is owned here: installing another one, or nullptr, does not delete the previous
// one.
Platform* installedPlatform = nullptr;
Dialogs* installedDialogs = nullptr;

// Stands in until a window or a test provides dialogs: nobody can answer, so
// every box takes its first button and says so on the debug output.
class UnattendedDialogs final : public Dialogs {
  public:
    MessageAnswer messageBox(const MessageRequest& request) override {
        DebugLine("message box without a window: " + request.caption + ": " + request.text);
        return FirstButtonAnswer(request.buttons);
    }
    std::optional<std::string> inputBox(const std::string&, const std::string&, const std::string&,
                                        bool) override {
        // nullopt is the cancelled answer, given here without a debug line.
        return std::nullopt;
    }
    std::optional<std::string> openFileName(const FileDialogRequest&) override {
        return std::nullopt;
    }
    std::optional<std::string> saveFileName(const FileDialogRequest&) override {
        return std::nullopt;
    }
    std::optional<std::string> chooseFolder(const std::string&) override { return std::nullopt; }
};

}  // namespace

void install(Platform* platform) {
    installedPlatform = platform;
}

Platform& current() {
    if (installedPlatform == nullptr) {
        std::fputs("platform::current() called before a platform was installed\n", stderr);
        std::abort();
    }
    return *installedPlatform;
}

void installDialogs(Dialogs* dialogs) {
    installedDialogs = dialogs;
}

Dialogs& Platform::dialogs() {
    // Built on first use and shared by all platforms. The provider is looked up on each call, so a
    // later installDialogs takes effect at the next one.
    static UnattendedDialogs unattended;
    return installedDialogs != nullptr ? *installedDialogs : unattended;
}

}  // namespace platform
