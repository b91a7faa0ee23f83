/*
 * Turns the text values of one section into checked, typed ones. Lookups by key go through text(),
 * which notes the key in asked_; rejectUnknownKeys compares the section with that set, so it has
 * to run last. An absent key mostly leaves the caller's default in place. Reads go on after a
 * failure, and the first message stays in the caller's error string, so one look at failed() after
 * a run of reads is enough.
 */
#include "platform/sim/section_reader.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "base/byte_order.h"

namespace sim {
namespace {

// Why text breaks the rule; empty when it keeps it.
std::string RuleProblem(const std::string& text, const TextRule& rule) {
    const bool ascii = rule.unit == TextUnit::Ascii;
    if (ascii && !std::all_of(text.begin(), text.end(),
                              [](unsigned char c) { return c >= 0x20 && c < 0x7F; })) {
        return Echo(text) + " is not plain ASCII text, which " + rule.holder + " takes";
    }
    const bool utf16 = rule.unit == TextUnit::Utf16;
    // maxLength counts in the rule's own unit; a character beyond U+FFFF takes two UTF-16 units.
    const auto length = utf16 ? Utf16Length(text) : Utf8Length(text);
    if (length > rule.maxLength) {
        return Echo(text) + " has " + std::to_string(length) +
               (utf16 ? " UTF-16 units; " : " characters; ") + rule.holder + " holds " +
               std::to_string(rule.maxLength);
    }
    return {};
}

}  // namespace

std::string SectionError(const std::string& source, const WorldSection& section,
                         const std::string& key, const std::string& message) {
    // A key that was not given is still named in the message, but with the section's line.
    const WorldKey* given = key.empty() ? nullptr : section.find(key);
    return AtLine(source, given != nullptr ? given->line : section.line) + "[" +
           Cut(section.header) + "]" + (key.empty() ? "" : " " + Cut(key)) + ": " + message;
}

std::optional<UsbPlace> ParsePlace(const std::string& text) {
    // The last colon splits, so a hub name may itself hold colons: a:b:2 is port 2 of a:b. Text
    // without a colon leaves port empty and is refused, as are :3, root1:0 and root1:256.
    const auto colon = text.rfind(':');
    const auto port =
        colon == std::string::npos ? std::nullopt : ParseNumber(text.substr(colon + 1));
    if (!port || colon == 0 || *port == 0 || *port > 255) {
        return std::nullopt;
    }
    return UsbPlace{text.substr(0, colon), static_cast<std::uint32_t>(*port)};
}

// 0x1F gives 31, while 010 is plain ten. A sign, a leading blank or a value past 64 bits gives
// nothing.
std::optional<std::uint64_t> ParseNumber(const std::string& text) {
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* first = text.data() + (hex ? 2 : 0);
    const char* last = text.data() + text.size();
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(first, last, value, hex ? 16 : 10);
    // from_chars stops without an error at the first character it cannot use, so end must reach
    // last; otherwise 12ab would read as 12.
    if (error != std::errc{} || end != last || first == last) {
        return std::nullopt;
    }
    return value;
}

// Blanks go before the digits are paired, so "C2 20" and "C 22 0" give the same two bytes. Empty
// text gives an empty vector, not a failure.
std::optional<std::vector<std::uint8_t>> ParseHexBytes(const std::string& text) {
    std::string digits;
    for (const char c : text) {
        if (c != ' ' && c != '\t') {
            digits += c;
        }
    }
    if (digits.size() % 2 != 0) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        unsigned value = 0;
        const auto [end, error] =
            std::from_chars(digits.data() + i, digits.data() + i + 2, value, 16);
        // 1G parses as 1 with no error; only the end position shows the bad digit.
        if (error != std::errc{} || end != digits.data() + i + 2) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return bytes;
}

SectionReader::SectionReader(const WorldSection& section, const std::string& source,
                             std::string* error)
    : section_(section), source_(source), error_(error) {}

bool SectionReader::fail(const std::string& key, const std::string& message) {
    if (error_->empty()) {
        *error_ = SectionError(source_, section_, key, message);
    }
    return false;
}

std::optional<std::string> SectionReader::text(const std::string& key) {
    // Noted even when the key is absent, and in lower case, so that the check for unknown keys
    // ignores case.
    asked_.insert(Lower(key));
    const WorldKey* found = section_.find(key);
    return found != nullptr ? std::optional(found->value) : std::nullopt;
}

void SectionReader::string(const std::string& key, std::string& value) {
    if (auto found = text(key)) {
        value = *found;
    }
}

bool SectionReader::string(const std::string& key, std::string& value, const TextRule& rule) {
    auto found = checkedText(key, rule);
    if (found) {
        value = std::move(*found);
    }
    // Speaks for the whole reader, not this key: after an earlier error it is false even when
    // value was just set.
    return !failed();
}

std::optional<std::string> SectionReader::checkedText(const std::string& key,
                                                      const TextRule& rule) {
    auto found = text(key);
    if (!found) {
        return std::nullopt;
    }
    if (const auto problem = RuleProblem(*found, rule); !problem.empty()) {
        fail(key, problem);
        return std::nullopt;
    }
    return found;
}

void SectionReader::number(const std::string& key, std::uint64_t minimum, std::uint64_t maximum,
                           std::uint64_t& value) {
    const auto found = text(key);
    if (!found) {
        return;
    }
    const auto parsed = ParseNumber(*found);
    // Both bounds are allowed, and a refused number leaves value as the caller set it.
    if (!parsed || *parsed < minimum || *parsed > maximum) {
        fail(key, Echo(*found) + " is not a number from " + std::to_string(minimum) + " to " +
                      std::to_string(maximum));
        return;
    }
    value = *parsed;
}

void SectionReader::hex16(const std::string& key, std::uint16_t& value) {
    const auto found = text(key);
    if (!found) {
        return;
    }
    // Short text is padded on the left: 3C becomes 003C and reads as 0x003C, and an empty value
    // reads as 0. A 0x prefix fails, since x is no hex digit.
    const auto bytes =
        ParseHexBytes(found->size() < 4 ? std::string(4 - found->size(), '0') + *found : *found);
    if (!bytes || bytes->size() != 2) {
        fail(key, Echo(*found) + " is not a 16-bit hex number such as 1F3C");
        return;
    }
    value = base::GetBe16(bytes->data());
}

void SectionReader::flag(const std::string& key, bool& value) {
    const auto found = text(key);
    if (!found) {
        return;
    }
    const std::string word = Lower(*found);
    if (word == "1" || word == "yes" || word == "true") {
        value = true;
    } else if (word == "0" || word == "no" || word == "false") {
        value = false;
    } else {
        fail(key, Echo(*found) + " is not 0 or 1");
    }
}

std::optional<std::vector<std::uint8_t>> SectionReader::hexBytes(const std::string& key,
                                                                 std::size_t maxBytes) {
    const auto found = text(key);
    if (!found) {
        return std::nullopt;
    }
    auto bytes = ParseHexBytes(*found);
    if (!bytes || bytes->size() > maxBytes) {
        fail(key, Echo(*found) + " is not up to " + std::to_string(maxBytes) + " hex bytes");
        return std::nullopt;
    }
    return bytes;
}

void SectionReader::place(const std::string& key, UsbPlace& value) {
    const auto found = text(key);
    // Unlike the other reads, this one fails on an absent key.
    if (!found) {
        fail(key, "missing; say which hub and port, e.g. root1:3");
        return;
    }
    const auto parsed = ParsePlace(*found);
    if (!parsed) {
        fail(key, Echo(*found) + " is not hub:port, e.g. root1:3");
        return;
    }
    value = *parsed;
}

// "e, g:" becomes EG. Repeated letters are kept, and after a bad character value holds the letters
// before it, so check failed() before using it.
void SectionReader::letters(const std::string& key, std::string& value) {
    const auto found = text(key);
    if (!found) {
        return;
    }
    value.clear();
    for (const char c : *found) {
        if (c == ' ' || c == ',' || c == ':') {
            continue;
        }
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            fail(key, Echo(*found) + " is not a list of drive letters");
            return;
        }
        value += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
}

// Names come back as the file spells them, and each counts as asked for, so rejectUnknownKeys
// accepts it even if its value is never read.
std::vector<std::string> SectionReader::keysStartingWith(const std::string& prefix) {
    std::vector<std::string> found;
    const std::string lowerPrefix = Lower(prefix);
    for (const auto& key : section_.keys) {
        if (Lower(key.name).starts_with(lowerPrefix)) {
            found.push_back(key.name);
            asked_.insert(Lower(key.name));
        }
    }
    return found;
}

// Stops at the first stray key, as fail keeps one message; an error recorded earlier hides this
// one.
void SectionReader::rejectUnknownKeys() {
    for (const auto& key : section_.keys) {
        if (asked_.count(Lower(key.name)) == 0) {
            fail(key.name, "unknown key");
            return;
        }
    }
}

}  // namespace sim
