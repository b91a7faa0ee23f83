/*
 * Both functions copy their text views into a fresh request and pass it to the current platform's
 * dialogs; they differ in caption, icon and owner.
 */
#include "station/run_messages.h"

#include <string>

#include "platform/platform.h"

namespace station {

void ShowPlainMessage(std::string_view text) {
    // Icon and owner flag keep the request's own defaults.
    platform::MessageRequest request;
    request.text = std::string(text);
    request.caption = std::string(kApplicationTitle);
    platform::current().dialogs().messageBox(request);
}

void ShowUnownedMessage(std::string_view text, std::string_view caption,
                        platform::MessageIcon icon) {
    platform::MessageRequest request;
    request.text = std::string(text);
    request.caption = std::string(caption);
    request.icon = icon;
    request.hasOwner = false;
    platform::current().dialogs().messageBox(request);
}

}  // namespace station
