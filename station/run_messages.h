#pragma once
// The message boxes of the run besides the error boxes of messages.h.
#include <string_view>

namespace station {

inline constexpr std::string_view kStationCaption = "QZMassProd";

// The toolkit's plain message: the program's name as caption, no icon.
void ShowPlainMessage(std::string_view text);

// An OK box with the given caption and no icon, owned by no window.
void ShowUnownedMessage(std::string_view text, std::string_view caption);

}  // namespace station
