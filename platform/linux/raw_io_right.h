#pragma once
// Whether this process may send vendor commands, and what the operator is
// told when it may not.
//
// The kernel's SCSI command filter lets a command it does not know (every
// vendor command of the bridges) through SG_IO only for a process with
// CAP_SYS_RAWIO in its effective set; without it SG_IO answers EPERM.
#include <atomic>
#include <optional>
#include <string>
#include <string_view>

namespace linuxbackend {

inline constexpr int kCapSysRawIo = 17;

// The CapEff line of a /proc/<pid>/status text: whether it has bit 17;
// nullopt when the line is missing or not a hex number.
std::optional<bool> RawIoRightFromStatus(std::string_view statusText);

// This process's right, from statusPath; false when it cannot be read.
bool MayUseRawIo(const std::string& statusPath = "/proc/self/status");

// The one message for a process without the right, naming the program to
// grant it to.
std::string RawIoRightMessage(const std::string& program);

// The running program's path, for the message.
std::string ThisProgram();

// Says yes once: the refusal message goes to the debug output the first
// time only, however many commands and threads are refused.
class OnceNotice {
  public:
    bool First() { return !given_.exchange(true); }

  private:
    std::atomic<bool> given_{false};
};

// The notice of the whole process.
OnceNotice& RawIoRefusalNotice();

}  // namespace linuxbackend
