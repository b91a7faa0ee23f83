#include "platform/host/terminal_password.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>

namespace platform::host {
namespace {

// Echo off for as long as it lives; the terminal's own settings come back
// even when reading ends early.
class EchoOff {
  public:
    EchoOff() : terminal_(isatty(STDIN_FILENO) != 0 && tcgetattr(STDIN_FILENO, &saved_) == 0) {
        if (terminal_) {
            termios quiet = saved_;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        }
    }
    ~EchoOff() {
        if (terminal_) {
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
            std::cerr << '\n';
        }
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

  private:
    termios saved_{};
    bool terminal_;
};

}  // namespace

std::optional<std::string> ReadPasswordWithoutEcho(std::string_view prompt, std::size_t maxLength) {
    std::cerr << prompt << std::flush;
    const EchoOff quiet;
    std::string line;
    if (!std::getline(std::cin, line) || line.size() > maxLength) {
        return std::nullopt;
    }
    return line;
}

}  // namespace platform::host
