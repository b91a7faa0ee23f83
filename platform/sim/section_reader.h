#pragma once
// Typed reads of one section of a world file, with the first error kept in
// the form "file: [section] Key: what is wrong". Keys that were never asked
// for count as unknown, so a misspelt key is reported instead of ignored.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/private_profile.h"
#include "platform/sim/world_spec.h"

namespace sim {

class SectionReader {
  public:
    SectionReader(const platform::PrivateProfile& ini, std::string section,
                  const std::string& source, std::string* error);

    const std::string& section() const { return section_; }
    bool failed() const { return !error_->empty(); }
    // Records the first error only; always returns false.
    bool fail(const std::string& key, const std::string& message);

    std::optional<std::string> text(const std::string& key);
    void string(const std::string& key, std::string& value);
    void number(const std::string& key, std::uint64_t minimum, std::uint64_t maximum,
                std::uint64_t& value);
    template <typename T>
    void number(const std::string& key, T& value, std::uint64_t minimum = 0,
                std::uint64_t maximum = static_cast<std::uint64_t>(static_cast<T>(~T{0}))) {
        std::uint64_t wide = value;
        number(key, minimum, maximum, wide);
        value = static_cast<T>(wide);
    }
    void hex16(const std::string& key, std::uint16_t& value);
    void flag(const std::string& key, bool& value);
    // Bytes in hex, blanks between them allowed: "C2 20 13".
    std::optional<std::vector<std::uint8_t>> hexBytes(const std::string& key, std::size_t maxBytes);
    void place(const std::string& key, UsbPlace& value);
    // Upper-case drive letters, "E G" or "EG".
    void letters(const std::string& key, std::string& value);
    // Keys beginning with prefix, in file order.
    std::vector<std::string> keysStartingWith(const std::string& prefix);
    // Fails on the first key of the section that was never asked for.
    void rejectUnknownKeys();

  private:
    const platform::PrivateProfile& ini_;
    std::string section_;
    std::string source_;
    std::string* error_;
    std::set<std::string> asked_;  // lower-case
};

std::optional<std::uint64_t> ParseNumber(const std::string& text);
// "HUB:PORT", the port 1-255.
std::optional<UsbPlace> ParsePlace(const std::string& text);
std::optional<std::vector<std::uint8_t>> ParseHexBytes(const std::string& text);

}  // namespace sim
