/*
 * Keeps a run's own serial texts in step with the settings record. TakeRunSerials copies them out;
 * AdvanceSerials increments the copies in place and writes them back. When that returns false,
 * NoteUsedUpSerials remembers the exhausted texts, by which AnySerialUsedUp recognises them later.
 */
#include "station/run_serials.h"

#include <array>
#include <string>
#include <string_view>

#include "records/fixed_text.h"
#include "station/serial_numbers.h"

namespace station {
namespace {

using records::FieldText;

// The run's copy is the source, so an edit made only to the setting is overwritten. "09" becomes
// "0A" and "0F" becomes "10"; "FF" stays as it is and gives false. An empty serial counts as
// success.
template <std::size_t N, std::size_t M>
bool AdvanceOne(std::uint8_t enabled, char (&serial)[N], char (&setting)[M]) {
    if (enabled == 0) {
        return true;
    }
    const SerialIncrement advanced = IncrementSerial(serial);
    records::CopyText(setting, FieldText(serial));
    return advanced != SerialIncrement::Exhausted;
}

}  // namespace

RunSerials TakeRunSerials(const records::ProductionSettings& settings) {
    RunSerials serials;
    records::CopyText(serials.stringA, FieldText(settings.StringA));
    records::CopyText(serials.stringB, FieldText(settings.StringB));
    records::CopyText(serials.string3, FieldText(settings.String3));
    return serials;
}

void SetIdentitySerial(records::ProductionSettings& settings) {
    const std::string_view serial = FieldText(settings.String3).substr(0, kIdentitySerialChars);
    records::CopyFixedWidth(settings.identitySerial, serial);
    // The length after the cut: a String3 of 25 characters stores 20.
    settings.identitySerialLength = static_cast<std::int32_t>(serial.size());
}

void PadSerialWithZeros(std::span<char> field) {
    const std::string_view text = FieldText(field);
    // Must return before the unsigned subtraction below could wrap. "12AB" gets eight zeros, an
    // empty text twelve.
    if (text.size() >= kPaddedSerialChars) {
        return;
    }
    std::string padded(kPaddedSerialChars - text.size(), '0');
    padded.append(text);
    records::CopyText(field, padded);
}

bool AdvanceSerials(RunSerials& serials, records::ProductionSettings& settings) {
    bool fresh = AdvanceOne(settings.StringAInc, serials.stringA, settings.StringA);
    // The call stands left of && so that it runs even when fresh is already false; otherwise an
    // exhausted StringA would keep StringB from advancing.
    fresh = AdvanceOne(settings.StringBInc, serials.stringB, settings.StringB) && fresh;
    if (settings.String3Inc != 0) {
        fresh = AdvanceOne(settings.String3Inc, serials.string3, settings.String3) && fresh;
        SetIdentitySerial(settings);
    }
    return fresh;
}

namespace {

// One serial and its switch, for the checks that treat the three alike.
struct SerialSlot {
    std::uint8_t enabled;
    std::string_view text;
    const std::string& usedUp;
};

std::array<SerialSlot, 3> Slots(const records::ProductionSettings& settings,
                                const UsedUpSerials& usedUp) {
    return {SerialSlot{settings.StringAInc, FieldText(settings.StringA), usedUp.stringA},
            SerialSlot{settings.StringBInc, FieldText(settings.StringB), usedUp.stringB},
            SerialSlot{settings.String3Inc, FieldText(settings.String3), usedUp.string3}};
}

// Tries the increment on a local copy, so the caller's text stays unchanged. An empty text is not
// exhausted.
bool CannotAdvance(std::string_view text) {
    char copy[kRunSerialChars] = {};
    records::CopyText(copy, text);
    return IncrementSerial(copy) == SerialIncrement::Exhausted;
}

}  // namespace

void NoteUsedUpSerials(const records::ProductionSettings& settings, UsedUpSerials& usedUp) {
    const auto note = [](std::uint8_t enabled, std::string_view text, std::string& memo) {
        if (enabled != 0 && CannotAdvance(text)) {
            memo = std::string(text);
        }
    };
    note(settings.StringAInc, FieldText(settings.StringA), usedUp.stringA);
    note(settings.StringBInc, FieldText(settings.StringB), usedUp.stringB);
    note(settings.String3Inc, FieldText(settings.String3), usedUp.string3);
}

bool AnySerialUsedUp(const records::ProductionSettings& settings, const UsedUpSerials& usedUp) {
    for (const SerialSlot& slot : Slots(settings, usedUp)) {
        // An empty memo means nothing was used up, so an empty serial must not match it.
        if (slot.enabled != 0 && !slot.usedUp.empty() && slot.text == slot.usedUp) {
            return true;
        }
    }
    return false;
}

bool SerialAboveMaximum(const records::ProductionSettings& settings) {
    // Leading zeros do not count: "0010" lies above "F" because two digits remain against one.
    return records::CheckMaxSn != 0 && settings.EnEEPROMUpdate != 0 &&
           CompareSerials(FieldText(settings.String3), FieldText(settings.StringMaxSn)) > 0;
}

}  // namespace station
