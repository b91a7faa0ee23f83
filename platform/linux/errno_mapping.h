#pragma once
// One table from the system's errno values to the station's error codes, used
// by every call of the backend that can fail.
#include "platform/error_codes.h"

namespace linuxbackend {

// kErrorGenFailure for an errno the table does not know (and for 0, which no
// failed call should leave).
platform::ErrorCode ErrorFromErrno(int errnoValue);

}  // namespace linuxbackend
