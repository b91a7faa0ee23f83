#pragma once
// Who holds which volume: the sharing rules of volume handles. A handle
// opened for exclusive use keeps every other reader and writer of that
// volume out (and is refused while one is there); a lock taken on a handle
// (the only one on its volume) keeps new openers out until it is released
// or the handle is closed. Query-only handles never count. Thread-safe.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

#include "platform/device_io.h"

namespace sim {

class VolumeLocks {
  public:
    // Admits a new handle on the volume of this letter (0: not a volume),
    // or tells the error that refuses it.
    std::optional<platform::ErrorCode> admit(platform::DeviceHandle handle, char letter,
                                             platform::DeviceAccess access);
    void release(platform::DeviceHandle handle);

    // Refused while another handle holds the same volume.
    platform::CallOutcome lock(platform::DeviceHandle handle);
    platform::CallOutcome unlock(platform::DeviceHandle handle);
    bool locked(platform::DeviceHandle handle) const;

    // Raw sectors were written through the handle.
    void noteWrite(platform::DeviceHandle handle);
    // Whether the handle wrote since it was opened or last asked; clears the mark.
    bool takeWrites(platform::DeviceHandle handle);

    // Someone holds a handle on this volume.
    bool inUse(char letter) const;

  private:
    struct Holder {
        char letter = 0;
        bool exclusive = false;
        bool locked = false;
        bool wrote = false;
    };
    bool othersHold(char letter, platform::DeviceHandle except) const;

    mutable std::mutex mutex_;
    std::map<platform::DeviceHandle, Holder> holders_;
};

}  // namespace sim
