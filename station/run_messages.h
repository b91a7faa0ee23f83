#pragma once
// The message boxes of the run besides the error boxes of messages.h.
#include <string_view>

#include "platform/dialogs.h"

namespace station {

// The application's title: the caption of the toolkit's plain message.
inline constexpr std::string_view kApplicationTitle = "QZ6041x Mass Production Tool";

// The toolkit's plain message: the application title as caption, no icon.
void ShowPlainMessage(std::string_view text);

// An OK box with the given caption (and icon), owned by no window.
void ShowUnownedMessage(std::string_view text, std::string_view caption,
                        platform::MessageIcon icon = platform::MessageIcon::None);

}  // namespace station
