#pragma once
// The text of a world file, read once into its sections and keys with the
// line each stands on. The private-profile rules hold (sections and keys
// without regard to letter case, a value loses its surrounding blanks and one
// pair of enclosing quotes, ";" starts a comment line), but a world file is
// held to them strictly: every line is a section, a key, a comment or blank,
// the text is UTF-8 without control characters, no key is given twice in a
// section, and lengths have limits. A world file is the simulation's input,
// so anything else is a mistake to report, not to guess around.
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sim {

// Keys are short names; values are cut by the system's private-profile
// reader at its default buffer, so a longer one was never meant.
inline constexpr std::size_t kWorldKeyChars = 64;
inline constexpr std::size_t kWorldValueChars = 2047;
// Echoed input in a message is cut to this many characters and "...".
inline constexpr std::size_t kEchoChars = 40;

struct WorldKey {
    std::string name;
    std::string value;
    std::size_t line = 0;
};

struct WorldSection {
    std::string header;  // "bridge b01", as written
    std::size_t line = 0;
    std::vector<WorldKey> keys;  // in file order

    // nullptr when the section does not give the key (letter case ignored).
    const WorldKey* find(std::string_view key) const;

    std::unordered_map<std::string, std::size_t> index;  // lower-case name -> keys[i]
};

struct WorldText {
    std::vector<WorldSection> sections;
    std::string error;  // "source:LINE: what is wrong"; empty when the text is sound
};

WorldText ReadWorldText(std::string_view text, const std::string& source);

// "source:LINE: " before a message.
std::string AtLine(const std::string& source, std::size_t line);
// The text cut to kEchoChars characters and "...", for a message.
std::string Cut(std::string_view text);
// The same in double quotes.
std::string Echo(std::string_view text);
// The number of UTF-8 characters of text that is valid UTF-8.
std::size_t Utf8Length(std::string_view text);
// The number of UTF-16 units the same text takes.
std::size_t Utf16Length(std::string_view text);
std::string Lower(std::string text);

}  // namespace sim
