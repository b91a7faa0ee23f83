#pragma once
// Whether a bridge runs a proper flash firmware of its family, or only its
// internal code. The port list shows "InCode" for a bridge without one.
#include "records/chip_type.h"

namespace bridge {

// Non-zero when the bridge runs a proper flash firmware. versionText is the
// version GetBridgeFirmwareVersion just wrote into an emptied field: an
// empty text means that no version was read.
[[nodiscard]] int CheckFlashFirmware(const char* path, records::ChipType chipType,
                                     const char* versionText);

}  // namespace bridge
