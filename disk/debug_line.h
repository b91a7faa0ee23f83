#pragma once
// One line for a debugger, from the disk steps. Nothing depends on it.
#include <string_view>

namespace disk {

inline constexpr std::size_t kDebugLineLimit = 259;

// The text, cut to kDebugLineLimit characters, as one debug-output line.
void DebugLine(std::string_view text);

}  // namespace disk
