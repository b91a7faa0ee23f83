/*
 * Sets, reads and restores the standby timer. The two setters convert minutes to units and consult
 * the station's switch, while the restore sends a saved bit and timer unchanged. The mode-page
 * setter and the restore share SendPowerCondition, which uses the same byte offsets as the reader,
 * so a state read earlier can be written back as it was.
 */
#include "bridge/standby_timer_commands.h"

#include <array>

#include "base/byte_order.h"
#include "bridge/scsi_transport.h"
#include "bridge/standby_block.h"

namespace bridge {
namespace {

constexpr int kVendorCdbBytes = 12;
constexpr int kModeCdbBytes = 10;
constexpr std::uint8_t kModeSense10 = 0x5A;
constexpr std::uint8_t kModeSelect10 = 0x55;
constexpr std::uint8_t kDisableBlockDescriptors = 0x08;
constexpr std::uint8_t kSavePages = 0x01;
// Counts the bytes after the page's own two-byte head: 8 header + 2 + 38 = 48, the whole list.
constexpr std::uint8_t kPowerConditionPageLength = 0x26;
constexpr std::size_t kPageCodeByte = kModeHeaderBytes;
constexpr std::size_t kPageLengthByte = kModeHeaderBytes + 1;

using ParameterList = std::array<std::uint8_t, kPowerConditionListBytes>;

// 55 01 00 00 00 00 00 00 30 00, then the 48-byte list: header zero, page
// 1A of 38 bytes, STANDBY in page byte 3, the standby timer in bytes 8..11.
int SendPowerCondition(const char* path, bool standby, std::uint32_t timer100ms) {
    // Every byte not set below goes out as 0, so the other fields of the page are written as 0 too
    // rather than kept from the drive.
    ParameterList list{};
    list[kPageCodeByte] = kPowerConditionPage;
    list[kPageLengthByte] = kPowerConditionPageLength;
    list[kStandbyFlagReplyByte] = standby ? 1 : 0;
    base::PutBe32(list.data() + kStandbyTimerReplyByte, timer100ms);
    const std::uint8_t cdb[kModeCdbBytes] = {
        kModeSelect10, kSavePages, 0, 0, 0, 0, 0, 0, kPowerConditionListBytes, 0};
    return SendScsiCommandOut(path, cdb, kModeCdbBytes, list.data(), kPowerConditionListBytes);
}

}  // namespace

int SetStandbyTimerVendor(const char* path, std::int32_t minutes) {
    const auto units = StandbyUnitsOfMinutes(minutes);
    if (!units) {
        return 0;
    }
    // FF 04 A3 en T3 T2 T1 T0 00 00 00 00
    const std::uint8_t enable = StandbyEnabled(*units) ? 1 : 0;
    std::uint8_t cdb[kVendorCdbBytes] = {0xFF, 0x04, 0xA3, enable};
    // 5 minutes are 3000 units, sent as 00 00 0B B8.
    base::PutBe32(cdb + 4, *units);
    return SendScsiCommandIn(path, cdb, kVendorCdbBytes, nullptr, 0);
}

int ReadPowerConditionPage(const char* path, std::uint8_t* buffer, std::int32_t length) {
    // The CDB carries the length in 16 bits, so anything outside them is refused before the casts
    // could change it.
    if (length < 0 || length > 0xFFFF) {
        return 0;
    }
    // 5A 08 1A 00 00 00 00 Lh Ll 00
    std::uint8_t cdb[kModeCdbBytes] = {kModeSense10, kDisableBlockDescriptors, kPowerConditionPage};
    base::PutBe16(cdb + 7, static_cast<std::uint16_t>(length));
    return SendScsiCommandIn(path, cdb, kModeCdbBytes, buffer, static_cast<std::uint32_t>(length));
}

int SetStandbyTimerModeSelect(const char* path, std::int32_t minutes) {
    const auto units = StandbyUnitsOfMinutes(minutes);
    if (!units) {
        return 0;
    }
    const bool standby = StandbyEnabled(*units);
    return SendPowerCondition(path, standby, standby ? *units : 0);
}

int ReadStandbyState(const char* path, StandbyState* state) {
    ParameterList reply{};
    if (ReadPowerConditionPage(path, reply.data(), kPowerConditionListBytes) == 0) {
        return 0;
    }
    // state is written only after a successful read; on failure it keeps what the caller had in
    // it.
    state->standby = reply[kStandbyFlagReplyByte] != 0;
    state->timer100ms = base::GetBe32(reply.data() + kStandbyTimerReplyByte);
    return 1;
}

int RestoreStandbyState(const char* path, const StandbyState& state) {
    return SendPowerCondition(path, state.standby, state.timer100ms);
}

}  // namespace bridge
