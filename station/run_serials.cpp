#include "station/run_serials.h"

#include <string>
#include <string_view>

#include "records/fixed_text.h"
#include "station/serial_numbers.h"

namespace station {
namespace {

using records::FieldText;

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
    settings.identitySerialLength = static_cast<std::int32_t>(serial.size());
}

void PadSerialWithZeros(std::span<char> field) {
    const std::string_view text = FieldText(field);
    if (text.size() >= kPaddedSerialChars) {
        return;
    }
    std::string padded(kPaddedSerialChars - text.size(), '0');
    padded.append(text);
    records::CopyText(field, padded);
}

bool AdvanceSerials(RunSerials& serials, records::ProductionSettings& settings) {
    bool fresh = AdvanceOne(settings.StringAInc, serials.stringA, settings.StringA);
    fresh = AdvanceOne(settings.StringBInc, serials.stringB, settings.StringB) && fresh;
    if (settings.String3Inc != 0) {
        fresh = AdvanceOne(settings.String3Inc, serials.string3, settings.String3) && fresh;
        SetIdentitySerial(settings);
    }
    return fresh;
}

bool SerialAboveMaximum(const records::ProductionSettings& settings) {
    return records::CheckMaxSn != 0 && settings.EnEEPROMUpdate != 0 &&
           CompareSerials(FieldText(settings.String3), FieldText(settings.StringMaxSn)) > 0;
}

}  // namespace station
