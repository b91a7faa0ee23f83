#pragma once
// The standby timer of the newest chips, by vendor command or through the
// SCSI power-condition mode page; every timer is in 100 ms units.
#include <cstdint>

namespace bridge {

inline constexpr std::uint8_t kPowerConditionPage = 0x1A;
inline constexpr std::uint32_t kPowerConditionListBytes = 48;
// Reply of MODE SENSE(10): the 8-byte header, then the page.
inline constexpr std::uint32_t kModeHeaderBytes = 8;
inline constexpr std::uint32_t kStandbyFlagReplyByte = 11;   // page byte 3, bit 0 STANDBY
inline constexpr std::uint32_t kStandbyTimerReplyByte = 16;  // page bytes 8..11, big-endian

// FF 04 A3 en T3 T2 T1 T0 00 00 00 00: the time (minutes x 600) is sent even
// when en is 0. 0 also for minutes the field cannot carry.
int SetStandbyTimerVendor(const char* path, std::int32_t minutes);

// MODE SENSE(10) of the current power-condition page, DBD set.
int ReadPowerConditionPage(const char* path, std::uint8_t* buffer, std::int32_t length);

// MODE SELECT(10), save pages: STANDBY and the timer when switched on, else both 0.
int SetStandbyTimerModeSelect(const char* path, std::int32_t minutes);

// The power condition a bridge had, as its page reads: put back as it was,
// bit and timer, whatever the station's switch says now.
struct StandbyState {
    bool standby = false;
    std::uint32_t timer100ms = 0;
};

// Reads the current page (48 bytes) into state.
int ReadStandbyState(const char* path, StandbyState* state);
// Sends the saved STANDBY bit and the raw timer with MODE SELECT(10).
int RestoreStandbyState(const char* path, const StandbyState& state);

}  // namespace bridge
