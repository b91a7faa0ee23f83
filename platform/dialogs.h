#pragma once
// Dialogs the station opens: message boxes, the input box and file choosers.
// The window layer implements them (and marshals to its own thread); tests
// script the answers. Any thread may call; the call returns the answer.
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class MessageIcon { None, Information, Warning, Error, Question };
enum class MessageAnswer { Ok, Cancel, Yes, No, Retry, Abort, Ignore };

// What a box answers when its first button is pressed: the answer of a box
// that nobody is there to see.
constexpr MessageAnswer FirstButtonAnswer(MessageButtons buttons) {
    switch (buttons) {
        case MessageButtons::YesNo:
        case MessageButtons::YesNoCancel:
            return MessageAnswer::Yes;
        case MessageButtons::RetryCancel:
            return MessageAnswer::Retry;
        case MessageButtons::AbortRetryIgnore:
            return MessageAnswer::Abort;
        default:
            return MessageAnswer::Ok;
    }
}

struct MessageRequest {
    std::string text;
    std::string caption;
    MessageButtons buttons = MessageButtons::Ok;
    MessageIcon icon = MessageIcon::None;
    bool hasOwner = true;  // false: a box with no owner window
};

// A file chooser: what it offers and how a typed name is completed.
struct FileDialogRequest {
    std::string title;
    std::string filter;         // "EEPROM INI file|*.ini", pairs of description|patterns
    std::string defaultSuffix;  // "ini": added to a typed name without a suffix
    std::string initialFolder;  // empty: the program folder
};

class Dialogs {
  public:
    virtual ~Dialogs() = default;
    virtual MessageAnswer messageBox(const MessageRequest& request) = 0;
    // nullopt when the operator cancels; masked hides the typed characters.
    virtual std::optional<std::string> inputBox(const std::string& caption,
                                                const std::string& prompt,
                                                const std::string& initial, bool masked) = 0;
    // The chosen file's full name; nullopt when the operator cancels. The
    // save chooser asks nothing when the file exists.
    virtual std::optional<std::string> openFileName(const FileDialogRequest& request) = 0;
    virtual std::optional<std::string> saveFileName(const FileDialogRequest& request) = 0;
    virtual std::optional<std::string> chooseFolder(const std::string& title) = 0;
};

}  // namespace platform
