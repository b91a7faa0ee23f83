#include "platform/linux/format_progress.h"

#include <algorithm>
#include <cctype>

namespace linuxbackend {
namespace {

constexpr std::string_view kPercentWord = "percent";
// More digits than a percentage has are not one.
constexpr std::size_t kMaxWholeDigits = 3;

bool IsDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// The start of the run of digits that ends just before `end`.
std::size_t DigitsStart(std::string_view text, std::size_t end) {
    while (end > 0 && IsDigit(text[end - 1])) {
        --end;
    }
    return end;
}

// The whole percent of the number that ends just before `end` ("42",
// "42.50", with blanks before the sign); nullopt when there is none.
std::optional<std::uint32_t> NumberBefore(std::string_view text, std::size_t end) {
    while (end > 0 && text[end - 1] == ' ') {
        --end;
    }
    std::size_t start = DigitsStart(text, end);
    if (start > 0 && start < end && text[start - 1] == '.') {
        end = start - 1;  // the whole percent is before the point
        start = DigitsStart(text, end);
    }
    if (start == end || end - start > kMaxWholeDigits) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (std::size_t i = start; i < end; ++i) {
        value = value * 10 + static_cast<std::uint32_t>(text[i] - '0');
    }
    return std::min(value, kFormatFinishedPercent);
}

// True when a percent sign, or the word, starts at `at`.
bool IsPercentSign(std::string_view line, std::size_t at) {
    return line[at] == '%' || line.substr(at, kPercentWord.size()) == kPercentWord;
}

}  // namespace

std::optional<std::uint32_t> PercentIn(std::string_view line) {
    for (std::size_t at = line.size(); at-- > 0;) {
        if (!IsPercentSign(line, at)) {
            continue;
        }
        if (const auto percent = NumberBefore(line, at)) {
            return percent;
        }
    }
    return std::nullopt;
}

std::optional<std::uint32_t> FormatProgress::advance(std::string_view line) {
    const auto percent = PercentIn(line);
    return percent ? moveTo(*percent) : std::nullopt;
}

std::optional<std::uint32_t> FormatProgress::finish() {
    return moveTo(kFormatFinishedPercent);
}

std::optional<std::uint32_t> FormatProgress::moveTo(std::uint32_t percent) {
    if (reported_ && percent <= *reported_) {
        return std::nullopt;
    }
    reported_ = percent;
    return percent;
}

}  // namespace linuxbackend
