/*
 * Splits a world file into lines and builds sections and keys from them, stopping at the first
 * problem. ReadWorldText hands each line to TextReader, which checks its bytes, sorts it into
 * blank, comment, section or key, and appends to the shared WorldText. A key joins the section
 * opened last, so lines must arrive in file order. After an error the sections read so far stay in
 * the result, so error has to be looked at first. The helpers at the end measure and shorten text
 * for limits and messages.
 */
#include "platform/sim/world_loader_text.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>

namespace sim {
namespace {

constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr unsigned char kDelete = 0x7F;

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    // A first non-blank exists here, so the search for the last one cannot fail. For " a b " they
    // are 1 and 3, giving length 3.
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::string_view Unquote(std::string_view value) {
    // The size test keeps a lone quote from serving as both ends. Unmatched quotes stay in the
    // value.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// The length of the UTF-8 sequence at text[at], or 0 when it is not one
// (a stray continuation byte, an overlong form, a surrogate, past U+10FFFF).
std::size_t SequenceAt(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    // 0x80-0xBF are continuation bytes and 0xC0-0xC1 could only start overlong forms, so neither
    // can lead. Leads from 0xF5 up would pass U+10FFFF.
    const std::size_t length = lead < 0x80   ? 1
                               : lead < 0xC2 ? 0
                               : lead < 0xE0 ? 2
                               : lead < 0xF0 ? 3
                               : lead < 0xF5 ? 4
                                             : 0;
    // Must come before the loop below, which reads the following bytes without a bounds check.
    if (length == 0 || at + length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0;
        }
    }
    // Second bytes that would make an overlong form, a surrogate or too large a code point.
    if ((lead == 0xE0 && byte(1) < 0xA0) || (lead == 0xED && byte(1) >= 0xA0) ||
        (lead == 0xF0 && byte(1) < 0x90) || (lead == 0xF4 && byte(1) >= 0x90)) {
        // E0 9F BF, for example, would spell U+07FF in three bytes, and F4 90 80 80 would be
        // U+110000.
        return 0;
    }
    return length;
}

// What makes a line no text: a NUL, a control character or bytes that are
// not UTF-8, with the column (1-based) where it is; empty when it is text.
std::string TextProblem(std::string_view line) {
    // The position counts bytes and the column counts characters: a NUL after one two-byte letter
    // is at byte 2, column 2. A zero length returns below, so each pass moves forward.
    for (std::size_t at = 0, column = 1; at < line.size(); ++column) {
        const auto c = static_cast<unsigned char>(line[at]);
        const std::string where = " at column " + std::to_string(column);
        if (c == 0) {
            return "holds a NUL byte" + where;
        }
        if ((c < 0x20 && c != '\t') || c == kDelete) {
            return "holds the control character " + std::to_string(c) + where;
        }
        const std::size_t length = SequenceAt(line, at);
        if (length == 0) {
            return "is not UTF-8 text" + where;
        }
        at += length;
    }
    return {};
}

// "[name]" -> name; nullopt for a line that does not start with "[".
std::optional<std::string_view> SectionHeader(std::string_view text) {
    if (text.empty() || text.front() != '[') {
        return std::nullopt;
    }
    return text.substr(1);
}

// Takes the lines one at a time, then finish() once all have passed. It keeps references to the
// source name and the result, so both must outlive it. A false return means the error is set and
// reading must stop.
class TextReader {
  public:
    TextReader(const std::string& source, WorldText& out) : source_(source), out_(out) {}

    bool line(std::string_view raw, std::size_t number) {
        number_ = number;
        // Comes before everything else, comments included, so the length counts and echoes below
        // work on valid UTF-8.
        if (auto problem = TextProblem(raw); !problem.empty()) {
            return fail(problem);
        }
        const auto text = Trim(raw);
        // Only a leading ";" makes a comment; in "a=b ; c" the value is "b ; c".
        if (text.empty() || text.front() == ';') {
            return true;
        }
        if (const auto header = SectionHeader(text)) {
            return section(*header);
        }
        return key(text);
    }

    bool finish() {
        if (out_.sections.empty()) {
            return fail(number_ == 0 ? "the world file is empty; it needs at least a [root NAME]"
                                     : "holds no section; a world needs at least a [root NAME]");
        }
        return true;
    }

  private:
    bool fail(const std::string& message) {
        out_.error = AtLine(source_, number_ == 0 ? 1 : number_) + message;
        return false;
    }

    bool section(std::string_view afterBracket) {
        // The first ] ends the name, so a section name cannot contain one, and only blanks may
        // follow it.
        const auto close = afterBracket.find(']');
        if (close == std::string_view::npos) {
            return fail(Echo(afterBracket) + " has no closing ] after the section name");
        }
        if (!Trim(afterBracket.substr(close + 1)).empty()) {
            return fail("text after the section's ]: " + Echo(afterBracket.substr(close + 1)));
        }
        const auto header = Trim(afterBracket.substr(0, close));
        if (header.size() > kWorldValueChars) {
            return fail("the section name " + Echo(header) + " is longer than " +
                        std::to_string(kWorldValueChars) + " characters");
        }
        // A repeated header opens another section; nothing is merged here.
        out_.sections.push_back({std::string(header), number_, {}, {}});
        return true;
    }

    bool key(std::string_view text) {
        // Splits at the first =, so "a=b=c" gives key "a" and value "b=c".
        const auto equals = text.find('=');
        if (equals == std::string_view::npos) {
            return fail(Echo(text) + " is neither a [section] nor KEY=VALUE");
        }
        const auto name = Trim(text.substr(0, equals));
        // Trimming comes before unquoting, so blanks inside the quotes survive.
        const auto value = Unquote(Trim(text.substr(equals + 1)));
        if (name.empty()) {
            return fail("a value without a key before its =");
        }
        if (Utf8Length(name) > kWorldKeyChars) {
            return fail("the key " + Echo(name) + " is longer than " +
                        std::to_string(kWorldKeyChars) + " characters");
        }
        if (out_.sections.empty()) {
            return fail(std::string(name) + ": a key before the first [section]");
        }
        auto& section = out_.sections.back();
        const std::string where = "[" + Cut(section.header) + "] " + std::string(name) + ": ";
        if (Utf8Length(value) > kWorldValueChars) {
            return fail(where + Echo(value) + " is longer than " +
                        std::to_string(kWorldValueChars) + " characters");
        }
        // The index stores the position the key will take in keys, so the push below must follow
        // every successful insertion. On a duplicate, such as "Port" and then "PORT", emplace
        // leaves the earlier entry, whose line the message gives.
        const auto [first, added] =
            section.index.emplace(Lower(std::string(name)), section.keys.size());
        if (!added) {
            return fail(where + "given twice (first on line " +
                        std::to_string(section.keys[first->second].line) + ")");
        }
        section.keys.push_back({std::string(name), std::string(value), number_});
        return true;
    }

    const std::string& source_;
    WorldText& out_;
    std::size_t number_ = 0;
};

}  // namespace

const WorldKey* WorldSection::find(std::string_view key) const {
    // Lowers the key just as the reader did when filling the index. The pointer returned goes
    // stale if keys grows.
    const auto found = index.find(Lower(std::string(key)));
    return found == index.end() ? nullptr : &keys[found->second];
}

WorldText ReadWorldText(std::string_view text, const std::string& source) {
    WorldText out;
    TextReader reader(source, out);
    // Left in place, the mark would hide the "[" of a header on the first line.
    if (text.starts_with(kByteOrderMark)) {
        text.remove_prefix(kByteOrderMark.size());
    }
    std::size_t number = 0;
    for (std::size_t start = 0; start < text.size();) {
        // A last line without a newline ends at the text's end. A final newline adds no empty
        // line, as start then equals the size.
        auto end = std::min(text.find('\n', start), text.size());
        auto line = text.substr(start, end - start);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (!reader.line(line, ++number)) {
            return out;
        }
        start = end + 1;
    }
    reader.finish();
    return out;
}

std::string AtLine(const std::string& source, std::size_t line) {
    return source + ":" + std::to_string(line) + ": ";
}

std::string Cut(std::string_view text) {
    std::size_t at = 0;
    for (std::size_t chars = 0; at < text.size() && chars < kEchoChars; ++chars) {
        // Steps over whole sequences so that none is split. The minimum of 1 keeps the loop moving
        // over bytes that are not UTF-8.
        at += std::max<std::size_t>(1, SequenceAt(text, at));
    }
    return std::string(text.substr(0, at)) + (at < text.size() ? "..." : "");
}

std::string Echo(std::string_view text) {
    return "\"" + Cut(text) + "\"";
}

std::size_t Utf8Length(std::string_view text) {
    // Counts the bytes that are not continuation bytes, one per character: C3 A9 counts as 1.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::size_t Utf16Length(std::string_view text) {
    // Four-byte sequences (lead bytes F0-F4) lie beyond U+FFFF: a surrogate pair.
    return Utf8Length(text) +
           static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
               // F0 9F 98 80 counts once above and once here, making 2 units.
               return static_cast<unsigned char>(c) >= 0xF0;
           }));
}

std::string Lower(std::string text) {
    // Works byte by byte; the unsigned parameter keeps tolower defined for bytes above 0x7F.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace sim
