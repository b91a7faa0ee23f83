#pragma once
// The serial numbers of one run. The run keeps its own copies of StringA,
// StringB and String3 and advances them after every port it starts, so
// each port's worker gets the serials of its own turn in the copy of the
// settings it is given.
#include <cstddef>
#include <span>
#include <string>

#include "records/production_settings.h"

namespace station {

inline constexpr std::size_t kRunSerialChars = 80;
// Characters of String3 the identity block takes.
inline constexpr std::size_t kIdentitySerialChars = 20;
// The serial number a port programs is given leading zeros up to this length.
inline constexpr std::size_t kPaddedSerialChars = 12;

struct RunSerials {
    char stringA[kRunSerialChars] = {};
    char stringB[kRunSerialChars] = {};
    char string3[kRunSerialChars] = {};
};

// The three serial texts of the settings, as the run starts them.
RunSerials TakeRunSerials(const records::ProductionSettings& settings);

// identitySerial and identitySerialLength from the first 20 characters of
// String3.
void SetIdentitySerial(records::ProductionSettings& settings);

// The text of field with "0" characters in front up to 12 characters; a
// text of 12 or more characters stays as it is.
void PadSerialWithZeros(std::span<char> field);

// The increments for the next port, with the settings' auto-increment
// switches: each advanced run serial is copied back into its setting, and a
// new String3 also gives the identity serial. False when an increment found
// every digit "F": that serial has no next value, so the run must not start
// another port with it.
bool AdvanceSerials(RunSerials& serials, records::ProductionSettings& settings);

// The serials a run handed out that have no next value. The settings keep
// them after the run, so the next run must not hand them out again.
struct UsedUpSerials {
    std::string stringA;
    std::string stringB;
    std::string string3;
};

// After AdvanceSerials said false: remembers each auto-incremented serial
// that cannot be advanced.
void NoteUsedUpSerials(const records::ProductionSettings& settings, UsedUpSerials& usedUp);
// An auto-incremented serial of the settings is one a run already used up.
bool AnySerialUsedUp(const records::ProductionSettings& settings, const UsedUpSerials& usedUp);

// With CheckMaxSn and the configuration update on: String3 lies above
// StringMaxSn (equal is allowed).
bool SerialAboveMaximum(const records::ProductionSettings& settings);

inline constexpr const char* kSerialMaximumText = "Serial number reach the max setting number ";

}  // namespace station
