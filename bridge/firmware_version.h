#pragma once
// The bridge firmware version text, printed from the firmware info reply in
// the form of the chip's family. The text always fits the port record's
// field: a longer print is cut there.
#include <cstdint>
#include <span>

#include "records/chip_type.h"
#include "records/firmware_info.h"

namespace bridge {

using FirmwareVersionText = std::span<char, records::kFirmwareVersionChars>;

// 1 when the firmware info command succeeded, 0 otherwise. The text is
// written only when the reply carries its signature; otherwise it stays as
// it was.
[[nodiscard]] int GetBridgeFirmwareVersion(records::ChipType chipType, const char* path,
                                           FirmwareVersionText text);

// The text of one reply. transferred: the bytes the bridge sent; flipLastBit:
// chip type 13 shows its last number with bit 0 inverted.
void FormatFirmwareVersion(records::ChipType chipType, const records::FirmwareInfo& info,
                           std::uint32_t transferred, bool flipLastBit, FirmwareVersionText text);

}  // namespace bridge
