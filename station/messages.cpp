/*
 * Turns a text, a caption and an owner flag into an OK-only error box, shown through whichever
 * platform is current at the call.
 */
#include "station/messages.h"

#include "platform/platform.h"

namespace station {

void ShowError(const std::string& text, const std::string& caption, bool hasOwner) {
    platform::MessageRequest request;
    request.text = text;
    request.caption = caption;
    request.buttons = platform::MessageButtons::Ok;
    request.icon = platform::MessageIcon::Error;
    request.hasOwner = hasOwner;
    platform::current().dialogs().messageBox(request);
}

}  // namespace station
