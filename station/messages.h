#pragma once
// Message boxes of the station core, shown through the platform's dialogs
// (the window layer, or a test's script).
#include <string>

#include "platform/dialogs.h"

namespace station {

// An OK box with the error icon.
void ShowError(const std::string& text, const std::string& caption, bool hasOwner);

}  // namespace station
