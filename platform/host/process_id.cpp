/*
 * Returns getpid as a long, so callers need no pid_t.
 */
#include "platform/host/process_id.h"

#include <unistd.h>

namespace host {

long ProcessId() {
    return static_cast<long>(::getpid());
}

}  // namespace host
