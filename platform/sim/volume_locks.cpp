/*
 * Keeps a table from open handles to the volume each one holds and decides from it who may open or
 * lock a volume. A handle enters through admit and leaves through release; in between, lock,
 * unlock and the write mark change its entry. A handle without an entry is refused by lock and
 * unlock, while the queries simply answer false for it. The public methods take the mutex
 * themselves, so they must not call one another while holding it.
 */
#include "platform/sim/volume_locks.h"

#include <cctype>

namespace sim {
namespace {

constexpr platform::CallOutcome kDone{true, platform::kErrorNone};

char Upper(char letter) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
}

}  // namespace

// Expects the caller to hold mutex_, and the letter in upper case as admit stores it.
bool VolumeLocks::othersHold(char letter, platform::DeviceHandle except) const {
    for (const auto& [handle, holder] : holders_) {
        if (handle != except && holder.letter == letter) {
            return true;
        }
    }
    return false;
}

std::optional<platform::ErrorCode> VolumeLocks::admit(platform::DeviceHandle handle, char letter,
                                                      platform::DeviceAccess access) {
    // These handles get no entry, so they block nobody and cannot be locked later.
    if (letter == 0 || access == platform::DeviceAccess::QueryOnly) {
        return std::nullopt;
    }
    letter = Upper(letter);
    std::lock_guard lock(mutex_);
    for (const auto& [other, holder] : holders_) {
        if (holder.letter != letter) {
            continue;
        }
        // Tested before sharing, so a locked volume answers access denied even to an exclusive
        // open.
        if (holder.locked) {
            return platform::kErrorAccessDenied;
        }
        if (holder.exclusive || access == platform::DeviceAccess::Exclusive) {
            return platform::kErrorSharingViolation;
        }
    }
    holders_[handle] = {letter, access == platform::DeviceAccess::Exclusive, false, false};
    return std::nullopt;
}

void VolumeLocks::release(platform::DeviceHandle handle) {
    std::lock_guard lock(mutex_);
    holders_.erase(handle);
}

platform::CallOutcome VolumeLocks::lock(platform::DeviceHandle handle) {
    std::lock_guard lock(mutex_);
    const auto found = holders_.find(handle);
    if (found == holders_.end()) {
        return {false, platform::kErrorInvalidParameter};  // not a volume, or query-only
    }
    // Locking again succeeds, because the handle's own entry does not count as another holder.
    if (othersHold(found->second.letter, handle)) {
        return {false, platform::kErrorAccessDenied};
    }
    found->second.locked = true;
    return kDone;
}

platform::CallOutcome VolumeLocks::unlock(platform::DeviceHandle handle) {
    std::lock_guard lock(mutex_);
    const auto found = holders_.find(handle);
    if (found == holders_.end() || !found->second.locked) {
        return {false, platform::kErrorNotLocked};
    }
    found->second.locked = false;
    return kDone;
}

bool VolumeLocks::locked(platform::DeviceHandle handle) const {
    std::lock_guard lock(mutex_);
    const auto found = holders_.find(handle);
    return found != holders_.end() && found->second.locked;
}

void VolumeLocks::noteWrite(platform::DeviceHandle handle) {
    std::lock_guard lock(mutex_);
    const auto found = holders_.find(handle);
    if (found != holders_.end()) {
        found->second.wrote = true;
    }
}

bool VolumeLocks::takeWrites(platform::DeviceHandle handle) {
    std::lock_guard lock(mutex_);
    const auto found = holders_.find(handle);
    if (found == holders_.end()) {
        return false;
    }
    // Reading and clearing happen under one lock, so a write noted in between cannot be lost.
    const bool wrote = found->second.wrote;
    found->second.wrote = false;
    return wrote;
}

bool VolumeLocks::inUse(char letter) const {
    std::lock_guard lock(mutex_);
    return othersHold(Upper(letter), platform::kInvalidDevice);
}

}  // namespace sim
