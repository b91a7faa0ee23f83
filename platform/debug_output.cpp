/*
 * Copies at most the first 259 characters into the string it passes on.
 */
#include "platform/debug_output.h"

#include <string>

#include "platform/platform.h"

namespace platform {

void DebugLine(std::string_view text) {
    current().system().debugOutput(std::string(text.substr(0, kDebugLineLimit)));
}

}  // namespace platform
