#pragma once
// Everything the station keeps for the whole process, put back to its
// program-start value, so that no test sees what an earlier one left.
//
//   support::ResetProcessState();  // no station thread may be running

namespace support {

// The settings globals and station-wide atomics, the port records, the
// bridge device table, the loaded read/write pattern, the restart barrier's
// counters and the formatters' retry count. The enumeration's named mutex
// stays open for the process: ProcessMutexFolder() keeps it in one place.
void ResetProcessState();

}  // namespace support
