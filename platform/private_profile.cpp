/*
 * Reads, edits and writes INI text as a list of raw lines, so that an edit leaves the other lines
 * as they are. Nothing is parsed up front: each lookup runs SectionName and SplitKeyValue over the
 * stored lines again. get, set, remove and keys first find the header line with findSection, then
 * look only between it and sectionEnd, so an index into lines_ holds just until the next insert or
 * erase. text joins the lines again for save.
 */
#include "platform/private_profile.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <random>
#include <sstream>

namespace platform {
namespace {

constexpr std::string_view kBlanks = " \t";

// An empty or all-blank text returns early, since substr at npos would throw. The result points
// into the caller's text and must not outlive it.
std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

// The sizes are compared first so that std::equal cannot run past the end of b. The characters are
// taken as unsigned because tolower is undefined for negative values.
bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// "[name]" -> name; nullopt for any other line.
std::optional<std::string_view> SectionName(std::string_view line) {
    const auto text = Trim(line);
    if (text.size() < 2 || text.front() != '[') {
        return std::nullopt;
    }
    // The first ] ends the name and the rest of the line is ignored, so "[ Main ] x" gives Main. A
    // line without ] is no header and does not end a section either.
    const auto close = text.find(']');
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    return Trim(text.substr(1, close - 1));
}

struct KeyValue {
    std::string_view key;
    std::string_view value;
};

// Splits at the first =, so "Path = a=b" gives the key Path and the value a=b. The views point
// into the line and are invalid once it changes.
std::optional<KeyValue> SplitKeyValue(std::string_view line) {
    const auto text = Trim(line);
    if (text.empty() || text.front() == ';' || text.front() == '[') {
        return std::nullopt;
    }
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) {
        return std::nullopt;
    }
    return KeyValue{Trim(text.substr(0, equals)), Trim(text.substr(equals + 1))};
}

// Only one pair comes off, and only when both ends carry the same mark. A lone quote stays,
// because the size check asks for two characters.
std::string_view Unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

bool WriteWhole(const std::filesystem::path& file, const std::string& content) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) {
        return false;
    }
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Data may still sit in the stream's buffer, so the flush comes before the test to let a full
    // disk show in the result.
    return static_cast<bool>(out.flush());
}

// An existing file is replaced by a finished copy, so a write that fails
// part way (a full disk) leaves the file, and every key in it, as it was.
// The file must be writable itself, as when it is written in place; where
// its folder takes no new file, it is written in place after all.
bool ReplaceFile(const std::filesystem::path& file, const std::string& content) {
    std::error_code error;
    const auto target = std::filesystem::canonical(file, error);  // through a link, not over it
    // Opening for append tests whether the file can be written without cutting its content.
    if (error || !std::ofstream(target, std::ios::binary | std::ios::app)) {
        return false;
    }
    // The copy lies beside the target, so that the rename stays within one file system.
    auto copy = target;
    copy += ".new" + std::to_string(std::random_device{}());
    if (!std::ofstream(copy, std::ios::binary)) {
        return WriteWhole(target, content);
    }
    if (!WriteWhole(copy, content)) {
        std::filesystem::remove(copy, error);
        return false;
    }
    // Done before the rename, so that the file does not appear under its own name with the
    // permissions of a new file.
    std::filesystem::permissions(copy, std::filesystem::status(target, error).permissions(), error);
    std::filesystem::rename(copy, target, error);
    if (error) {
        std::filesystem::remove(copy, error);
        return false;
    }
    return true;
}

}  // namespace

// Takes LF and CRLF ends alike. A newline at the very end adds no empty line, because start then
// equals the size and the loop stops.
PrivateProfile PrivateProfile::fromText(std::string_view text) {
    PrivateProfile profile;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        auto line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        profile.lines_.push_back({std::string(line)});
        start = end + 1;
    }
    return profile;
}

std::optional<PrivateProfile> PrivateProfile::load(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        return PrivateProfile{};
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) {
        return std::nullopt;
    }
    return fromText(content.str());
}

// The first matching header wins; a later section of the same name shows up in sections() but is
// not searched.
std::optional<std::size_t> PrivateProfile::findSection(std::string_view section) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const auto name = SectionName(lines_[i].raw);
        if (name && EqualNoCase(*name, Trim(section))) {
            return i;
        }
    }
    return std::nullopt;
}

// Gives the index one past the section's last line: the next header, or lines_.size() for the last
// section.
std::size_t PrivateProfile::sectionEnd(std::size_t sectionLine) const {
    std::size_t i = sectionLine + 1;
    while (i < lines_.size() && !SectionName(lines_[i].raw)) {
        ++i;
    }
    return i;
}

// sectionLine must be a header's index from findSection. The first of duplicate keys wins, so
// removing it brings the next one to light.
std::optional<std::size_t> PrivateProfile::findKey(std::size_t sectionLine,
                                                   std::string_view key) const {
    const auto end = sectionEnd(sectionLine);
    for (std::size_t i = sectionLine + 1; i < end; ++i) {
        const auto pair = SplitKeyValue(lines_[i].raw);
        if (pair && EqualNoCase(pair->key, Trim(key))) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<std::string> PrivateProfile::get(std::string_view section, std::string_view key,
                                               std::size_t maxChars) const {
    const auto sectionLine = findSection(section);
    if (!sectionLine) {
        return std::nullopt;
    }
    const auto keyLine = findKey(*sectionLine, key);
    if (!keyLine) {
        return std::nullopt;
    }
    // findKey chose this line because it splits, so the result can be used untested. Quotes come
    // off before the cut and do not count towards maxChars.
    const auto value = Unquote(SplitKeyValue(lines_[*keyLine].raw)->value);
    return std::string(value.substr(0, maxChars));
}

std::string PrivateProfile::getString(std::string_view section, std::string_view key,
                                      std::string_view fallback, std::size_t maxChars) const {
    auto value = get(section, key, maxChars);
    return value ? *value : std::string(fallback.substr(0, maxChars));
}

long long PrivateProfile::getInt(std::string_view section, std::string_view key,
                                 long long fallback) const {
    const auto value = get(section, key);
    if (!value) {
        return fallback;
    }
    // Reads an optional sign, then digits up to the first other character: "-12ms" gives -12,
    // "0x10" gives 0.
    std::size_t i = 0;
    bool negative = false;
    if (i < value->size() && ((*value)[i] == '-' || (*value)[i] == '+')) {
        negative = (*value)[i] == '-';
        ++i;
    }
    long long result = 0;
    for (; i < value->size() && std::isdigit(static_cast<unsigned char>((*value)[i])); ++i) {
        result = result * 10 + ((*value)[i] - '0');
        // At or below the limit, one more digit gives at most 2^40 * 10 + 9, which fits. Fourteen
        // nines come back as thirteen.
        if (result > (1LL << 40)) {
            break;  // far beyond any setting; stop before overflow
        }
    }
    return negative ? -result : result;
}

void PrivateProfile::set(std::string_view section, std::string_view key, std::string_view value) {
    // The value goes in as given, with no quotes added, and a replaced line takes on the caller's
    // spelling of the key.
    std::string line = std::string(Trim(key)) + "=" + std::string(value);
    auto sectionLine = findSection(section);
    if (!sectionLine) {
        // Appended, not "[" + ...: GCC 12 at -O3 reports a false -Wrestrict there.
        std::string header = "[";
        header.append(Trim(section));
        header += ']';
        lines_.push_back({std::move(header)});
        lines_.push_back({std::move(line)});
        return;
    }
    if (const auto keyLine = findKey(*sectionLine, key)) {
        lines_[*keyLine].raw = std::move(line);
        return;
    }
    // After the section's last non-blank line, as the system appends.
    auto insertAt = sectionEnd(*sectionLine);
    // Stops below the header at the latest. With the header at 4, a key at 5 and blanks at 6 and
    // 7, insertAt goes from 8 to 6.
    while (insertAt > *sectionLine + 1 && Trim(lines_[insertAt - 1].raw).empty()) {
        --insertAt;
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), {std::move(line)});
}

void PrivateProfile::remove(std::string_view section, std::string_view key) {
    const auto sectionLine = findSection(section);
    if (!sectionLine) {
        return;
    }
    if (const auto keyLine = findKey(*sectionLine, key)) {
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*keyLine));
    }
}

std::vector<std::string> PrivateProfile::sections() const {
    std::vector<std::string> names;
    for (const auto& line : lines_) {
        if (const auto name = SectionName(line.raw)) {
            names.emplace_back(*name);
        }
    }
    return names;
}

std::vector<std::string> PrivateProfile::keys(std::string_view section) const {
    std::vector<std::string> names;
    const auto sectionLine = findSection(section);
    if (!sectionLine) {
        return names;
    }
    const auto end = sectionEnd(*sectionLine);
    for (std::size_t i = *sectionLine + 1; i < end; ++i) {
        if (const auto pair = SplitKeyValue(lines_[i].raw)) {
            names.emplace_back(pair->key);
        }
    }
    return names;
}

// The last line gets an end too, so text that lacked a final newline gains one.
std::string PrivateProfile::text() const {
    std::string out;
    for (const auto& line : lines_) {
        out += line.raw;
        out += "\r\n";
    }
    return out;
}

// A path with no regular file behind it has no old content to protect, so it is written directly.
bool PrivateProfile::save(const std::filesystem::path& file) const {
    std::error_code error;
    if (std::filesystem::is_regular_file(file, error)) {
        return ReplaceFile(file, text());
    }
    return WriteWhole(file, text());
}

}  // namespace platform
