/*
 * Passes a wait to whichever platform is installed at the call.
 */
#include "platform/clock.h"

#include "platform/platform.h"

namespace platform {

void SleepMs(std::uint32_t milliseconds) {
    current().clock().sleepMs(milliseconds);
}

}  // namespace platform
