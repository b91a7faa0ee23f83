/*
 * Compares and lowers text through one ASCII fold that changes only A to Z, so bytes of 0x80 and
 * above pass unchanged.
 */
#include "bridge/text_case.h"

#include <algorithm>

namespace bridge {
namespace {

char FoldCase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

int ContainsText(const char* text, const char* part) {
    if (text == nullptr || part == nullptr) {
        return 0;
    }
    const std::string_view haystack(text);
    const std::string_view needle(part);
    const auto found = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                                   [](char a, char b) { return FoldCase(a) == FoldCase(b); });
    // An empty part in an empty text is found at begin, which equals end; the second test still
    // makes that 1.
    return found != haystack.end() || needle.empty() ? 1 : 0;
}

std::string LowerCaseText(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), FoldCase);
    return lower;
}

}  // namespace bridge
