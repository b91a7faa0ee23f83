#pragma once
// One line for a debugger, from any layer above the seam. Nothing depends on
// what it says.
#include <cstddef>
#include <string_view>

namespace platform {

// The longest line a debugger is given; longer texts are cut.
inline constexpr std::size_t kDebugLineLimit = 259;

// The text, cut to kDebugLineLimit characters, as one line on the installed
// platform's debug output.
void DebugLine(std::string_view text);

}  // namespace platform
