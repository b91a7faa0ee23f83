/*
 * Builds fault rules, by chained calls or from one line of text, and decides which rule strikes a
 * command. ParseFaultRule splits the text at white space, takes the first word as the match and
 * hands each later word to ParseTerm, which calls the same builder methods a test uses. FaultPlan
 * keeps the rules in the order they were added, each with its own counter, and strike() counts a
 * command and picks the winner under one lock.
 */
#include "platform/sim/sim_faults.h"

#include <charconv>
#include <sstream>

namespace sim {

FaultRule FaultRule::On(std::uint8_t opcode) {
    FaultRule rule;
    rule.opcode = opcode;
    return rule;
}

// A rule holds a single byte match, so a second call replaces the first.
FaultRule& FaultRule::withByte(std::size_t index, std::uint8_t value) {
    byte = ByteMatch{index, value};
    return *this;
}

FaultRule& FaultRule::nth(std::uint32_t n) {
    nthTime = n == 0 ? 1 : n;
    return *this;
}

FaultRule& FaultRule::forTimes(std::uint32_t count) {
    times = count;
    return *this;
}

// Leaves nthTime alone: nth(3).always() strikes the third matching command and those after it.
FaultRule& FaultRule::always() {
    return forTimes(0);
}

// This and the other setters of kind overwrite each other, so the last one called decides what the
// rule does.
FaultRule& FaultRule::checkCondition() {
    kind = FaultKind::CheckCondition;
    return *this;
}

FaultRule& FaultRule::callFails(platform::ErrorCode code) {
    kind = FaultKind::CallFails;
    error = code;
    return *this;
}

FaultRule& FaultRule::errorLeft(platform::ErrorCode code) {
    kind = FaultKind::ErrorLeft;
    error = code;
    return *this;
}

FaultRule& FaultRule::shortTransfer(std::uint32_t bytes) {
    kind = FaultKind::ShortTransfer;
    shortLength = bytes;
    return *this;
}

FaultRule& FaultRule::corrupt(std::vector<std::uint32_t> offsets, std::uint8_t xorMask) {
    kind = FaultKind::CorruptData;
    corruptOffsets = std::move(offsets);
    corruptXor = xorMask;
    return *this;
}

FaultRule& FaultRule::slow(std::uint32_t milliseconds) {
    kind = FaultKind::Slow;
    delayMs = milliseconds;
    return *this;
}

FaultRule& FaultRule::vanish() {
    kind = FaultKind::Vanish;
    return *this;
}

bool FaultRule::matches(std::span<const std::uint8_t> cdb) const {
    if (cdb.empty() || cdb[0] != opcode) {
        return false;
    }
    // An index past the end of the CDB is a mismatch, not a read out of bounds: index 11 cannot
    // match a 10-byte CDB.
    return !byte || (byte->index < cdb.size() && cdb[byte->index] == byte->value);
}

void FaultPlan::add(FaultRule rule) {
    std::lock_guard lock(mutex_);
    entries_.push_back({std::move(rule), 0});
}

void FaultPlan::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

std::size_t FaultPlan::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

std::optional<FaultRule> FaultPlan::strike(std::span<const std::uint8_t> cdb) {
    std::lock_guard lock(mutex_);
    std::optional<FaultRule> struck;
    for (auto& entry : entries_) {
        if (!entry.rule.matches(cdb)) {
            continue;
        }
        // Counted before the decision and even when an earlier rule has already struck, so nth
        // refers to matching commands seen, not to commands left over by other rules.
        const std::uint32_t seen = ++entry.seen;
        const auto& rule = entry.rule;
        const bool fromNth = seen >= rule.nthTime;
        // With nthTime 2 and times 3 the rule strikes at seen 2, 3 and 4; at 5 the test 5 < 2 + 3
        // fails.
        const bool withinTimes = rule.times == 0 || seen < rule.nthTime + rule.times;
        // The first rule added wins, but the loop goes on so that the later counters advance too.
        if (!struck && fromNth && withinTimes) {
            struck = rule;
        }
    }
    return struck;
}

namespace {

// The whole text must be hex digits without a prefix: "0xDF" stops at the x and fails, and "1FF"
// parses to 511 and fails the range check. value is written only on success.
bool ParseHexByte(std::string_view text, std::uint8_t& value) {
    unsigned parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed, 16);
    if (error != std::errc{} || end != text.data() + text.size() || parsed > 0xFF) {
        return false;
    }
    value = static_cast<std::uint8_t>(parsed);
    return true;
}

// Decimal, unlike ParseHexByte, and again the whole text must be used up, so "12a" and an empty
// text fail.
bool ParseNumber(std::string_view text, std::uint32_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size();
}

// "DF" or "DF:11=FD".
bool ParseMatch(std::string_view text, FaultRule& rule) {
    // Without a colon, substr(0, npos) is the whole text and the opcode stands alone.
    const auto colon = text.find(':');
    if (!ParseHexByte(text.substr(0, colon), rule.opcode)) {
        return false;
    }
    if (colon == std::string_view::npos) {
        return true;
    }
    // For "DF:11=FD" the index is decimal 11 and the value hex 0xFD.
    const auto equals = text.find('=', colon);
    std::uint32_t index = 0;
    std::uint8_t value = 0;
    if (equals == std::string_view::npos ||
        !ParseNumber(text.substr(colon + 1, equals - colon - 1), index) ||
        !ParseHexByte(text.substr(equals + 1), value)) {
        return false;
    }
    rule.withByte(index, value);
    return true;
}

// One "word" or "word=value" after the match.
bool ParseTerm(std::string_view term, FaultRule& rule) {
    const auto equals = term.find('=');
    const auto word = term.substr(0, equals);
    const auto value =
        equals == std::string_view::npos ? std::string_view{} : term.substr(equals + 1);
    std::uint32_t number = 0;
    const bool hasNumber = !value.empty() && ParseNumber(value, number);
    if (word == "check")
        return rule.checkCondition(), true;
    if (word == "vanish")
        return rule.vanish(), true;
    if (word == "always")
        return rule.always(), true;
    if (word == "fail")
        return rule.callFails(hasNumber ? number : platform::kErrorIoDevice), true;
    if (word == "error")
        return rule.errorLeft(hasNumber ? number : platform::kErrorIoDevice), true;
    // The words below need a number, so a bare "slow" or "nth=x" ends here and is reported as an
    // unknown term.
    if (!hasNumber)
        return false;
    if (word == "short")
        return rule.shortTransfer(number), true;
    // The text form takes one offset and keeps the default mask 0xFF, which inverts the byte.
    if (word == "corrupt")
        return rule.corrupt({number}), true;
    if (word == "slow")
        return rule.slow(number), true;
    if (word == "nth")
        return rule.nth(number), true;
    if (word == "times")
        return rule.forTimes(number), true;
    return false;
}

}  // namespace

std::optional<FaultRule> ParseFaultRule(const std::string& text, std::string* error) {
    std::istringstream words(text);
    std::string word;
    FaultRule rule;
    if (!(words >> word) || !ParseMatch(word, rule)) {
        if (error)
            *error = "fault \"" + text + "\" must start with an opcode such as DF or DF:11=FD";
        return std::nullopt;
    }
    // Terms apply from left to right and later ones override: "times=2 always" ends without a
    // limit.
    while (words >> word) {
        if (!ParseTerm(word, rule)) {
            if (error)
                *error = "fault \"" + text + "\": unknown term \"" + word + "\"";
            return std::nullopt;
        }
    }
    return rule;
}

}  // namespace sim
