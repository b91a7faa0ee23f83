#pragma once
// The program's version as the build gives it (the project's VERSION, four
// numbers): the one source of every backend's System::fileVersion.
#include <string_view>

namespace platform {

std::string_view BuildVersion();

}  // namespace platform
