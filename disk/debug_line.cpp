/*
 * Cuts the text and passes it on as an owned string.
 */
#include "disk/debug_line.h"

#include <string>

#include "platform/platform.h"

namespace disk {

void DebugLine(std::string_view text) {
    platform::current().system().debugOutput(std::string(text.substr(0, kDebugLineLimit)));
}

}  // namespace disk
