#pragma once
// Which bridge disk each drive letter lives on, and on which of its two
// drives: volumes are matched to records by storage device number, and on a
// two-drive bridge by the IDENTIFY data the volume's own path returns.
#include "records/bridge_device_record.h"

namespace bridge {

// Restarts of the letter pass before the station gives up on a drive mask
// that will not hold still: the first pass and one restart per letter of the
// alphabet. That covers volumes that keep arriving one at a time during the
// pass (a batch of bridges mounting); a mask that changes more often is
// flapping (a network drive coming and going), and the enumeration lock
// must not be held for ever because of it.
inline constexpr int kMaxDriveLetterPasses = 27;

// Fills the letter lists of the first count records (at most 7 letters per
// drive; more are dropped). The system drive and network drives are never
// assigned. Nothing happens for a count of 0 or less.
void AssignDriveLetters(records::BridgeDeviceTable& table, int count);

}  // namespace bridge
