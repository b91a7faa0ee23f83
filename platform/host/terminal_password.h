#pragma once
// A line typed at the terminal without echo, for passwords.
#include <optional>
#include <string>
#include <string_view>

namespace platform::host {

// Shows prompt on standard error and reads one line from standard input
// with echo off (when it is a terminal). nullopt at end of input or when
// the line is longer than maxLength.
std::optional<std::string> ReadPasswordWithoutEcho(std::string_view prompt, std::size_t maxLength);

}  // namespace platform::host
