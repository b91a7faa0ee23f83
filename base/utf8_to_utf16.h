#pragma once
// UTF-8 texts (world files, the kernel's USB strings) as the UTF-16 units of
// USB string descriptors.
#include <string>
#include <string_view>

namespace base {

// A byte that starts no valid sequence (a stray continuation byte, an
// overlong form, a surrogate, a cut sequence) becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);

}  // namespace base
