#pragma once
// Letter case of the device paths and instance IDs the system reports in
// mixed case. ASCII only: these texts are names, and a locale must not
// change them.
#include <string>
#include <string_view>

namespace bridge {

// 1 when part occurs anywhere in text, letter case ignored; else 0, also when
// either is missing or text is shorter than part.
[[nodiscard]] int ContainsText(const char* text, const char* part);

std::string LowerCaseText(std::string_view text);

}  // namespace bridge
