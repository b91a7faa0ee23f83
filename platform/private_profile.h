#pragma once
// INI files with the rules of the system's private-profile functions:
// sections and keys match without regard to letter case, a value loses its
// surrounding blanks and one pair of enclosing quotes, values are cut to the
// caller's buffer (2047 characters by default), and writing changes one line
// in place, keeping every other line, comment and unknown key as it was. New
// keys go to the end of their section, new sections to the end of the file.
// One object is not thread-safe; give each thread its own.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class PrivateProfile {
  public:
    static constexpr std::size_t kDefaultMaxValue = 2047;

    PrivateProfile() = default;
    static PrivateProfile fromText(std::string_view text);
    // A file that does not exist reads as empty; nullopt only when it exists
    // and cannot be read.
    static std::optional<PrivateProfile> load(const std::filesystem::path& file);

    std::optional<std::string> get(std::string_view section, std::string_view key,
                                   std::size_t maxChars = kDefaultMaxValue) const;
    std::string getString(std::string_view section, std::string_view key, std::string_view fallback,
                          std::size_t maxChars = kDefaultMaxValue) const;
    // The fallback only when the key is missing; a value that does not start
    // with a number reads as 0, as the system's reader does.
    long long getInt(std::string_view section, std::string_view key, long long fallback) const;

    void set(std::string_view section, std::string_view key, std::string_view value);
    void remove(std::string_view section, std::string_view key);

    std::vector<std::string> sections() const;
    std::vector<std::string> keys(std::string_view section) const;

    // The file's text with CRLF line ends, as the system writes it.
    std::string text() const;
    // False when the file cannot be written; an existing file is then left
    // as it was, not half written.
    bool save(const std::filesystem::path& file) const;

  private:
    struct Line {
        std::string raw;
    };
    std::vector<Line> lines_;

    std::optional<std::size_t> findSection(std::string_view section) const;
    std::optional<std::size_t> findKey(std::size_t sectionLine, std::string_view key) const;
    std::size_t sectionEnd(std::size_t sectionLine) const;
};

}  // namespace platform
