#pragma once
// Typed reads of one section of a world file, with the first error kept in
// the form "file:LINE: [section] Key: what is wrong", the line the key's, or
// the section's when the key is missing. Keys that were never asked for
// count as unknown, so a misspelt key is reported instead of ignored.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/sim/world_loader_text.h"
#include "platform/sim/world_spec.h"

namespace sim {

// How a text's length is counted: in characters, in the UTF-16 units a USB
// string descriptor carries, or in bytes of printable ASCII (the fixed text
// fields of INQUIRY and IDENTIFY data take nothing else).
enum class TextUnit { Characters, Utf16, Ascii };

// What a text key may hold: at most maxLength units, as the field that
// carries it (holder, for the message) has room for.
struct TextRule {
    std::size_t maxLength;
    const char* holder;
    TextUnit unit = TextUnit::Characters;
};

// "source:LINE: [section] Key: message" for the key of the section, or the
// section itself when key is empty or not given there.
std::string SectionError(const std::string& source, const WorldSection& section,
                         const std::string& key, const std::string& message);

// Where each hub and bridge of a spec was given, for the errors that only
// the whole world shows (a port taken twice, a letter used twice).
struct WorldSources {
    std::string source;
    std::vector<const WorldSection*> hubs;     // per WorldSpec::hubs
    std::vector<const WorldSection*> bridges;  // per WorldSpec::bridges

    std::string hubError(std::size_t hub, const std::string& key,
                         const std::string& message) const {
        return SectionError(source, *hubs.at(hub), key, message);
    }
    std::string bridgeError(std::size_t bridge, const std::string& key,
                            const std::string& message) const {
        return SectionError(source, *bridges.at(bridge), key, message);
    }
};

class SectionReader {
  public:
    SectionReader(const WorldSection& section, const std::string& source, std::string* error);

    const std::string& section() const { return section_.header; }
    bool failed() const { return !error_->empty(); }
    // Records the first error only; always returns false.
    bool fail(const std::string& key, const std::string& message);

    std::optional<std::string> text(const std::string& key);
    void string(const std::string& key, std::string& value);
    // The same, held to the rule; false (and the error kept) when it breaks it.
    bool string(const std::string& key, std::string& value, const TextRule& rule);
    // A text the rule allows, or nothing (an error kept if it was given and broke it).
    std::optional<std::string> checkedText(const std::string& key, const TextRule& rule);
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
    const WorldSection& section_;
    std::string source_;
    std::string* error_;
    std::set<std::string> asked_;  // lower-case
};

std::optional<std::uint64_t> ParseNumber(const std::string& text);
// "HUB:PORT", the port 1-255.
std::optional<UsbPlace> ParsePlace(const std::string& text);
std::optional<std::vector<std::uint8_t>> ParseHexBytes(const std::string& text);

}  // namespace sim
