#pragma once
// The system's own dialogs in the simulated world. Windows 7 and 8 show one
// after every format of a volume, a top-level "#32770" window titled
// "Microsoft Windows", which stays until someone closes it; other systems
// show none. Any thread may close any dialog, as on the real system.
#include <mutex>
#include <string>
#include <vector>

#include "platform/system.h"

namespace sim {

inline constexpr const char* kDialogWindowClass = "#32770";
inline constexpr const char* kFormatDialogTitle = "Microsoft Windows";

struct SystemDialog {
    std::string windowClass;
    std::string title;
};

class SystemDialogs {
  public:
    explicit SystemDialogs(const platform::OsVersion& version);

    // A format of a volume finished: the dialog this system shows then, if any.
    void raiseAfterFormat();
    // Closes the oldest open dialog of the dialog class with this title;
    // false when there is none.
    bool close(const std::string& title);
    std::vector<SystemDialog> open() const;

  private:
    const bool showsFormatDialog_;
    mutable std::mutex mutex_;
    std::vector<SystemDialog> open_;
};

}  // namespace sim
