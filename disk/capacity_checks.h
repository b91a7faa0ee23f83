#pragma once
// The measurements the device refresh and the worker judge a disk by: its
// capacity against the size chosen in the capacity list, and its free space
// after formatting and after the read/write test. Neither shows anything;
// the callers decide.
#include <cstdint>

namespace disk {

// The capacity (MiB, as GetDiskCapacityMB gives it) against an expected size
// in GB: x = capacity x 0.00105 in 32-bit floating point (about GB), d = x -
// expected truncated towards zero; passes when |d| / x is below 0.1, so the
// tolerance is relative to the measured size. A capacity of 0 or less fails.
[[nodiscard]] int IsCapacityInTolerance(std::int32_t capacityMB, std::int32_t expectedGB);

// Passes when the free-space check is off (freeSpaceCheckOn), or when the
// bytes free on the disk's volume (GetDeviceFreeBytes) lie within range of
// freeSpace, both ends included. A negative range always fails.
[[nodiscard]] int IsFreeSpaceInRange(const char* path, std::int64_t freeSpace, std::int64_t range);
// The same with the check's switch given, as a run's snapshot holds it.
[[nodiscard]] int IsFreeSpaceInRange(const char* path, std::int64_t freeSpace, std::int64_t range,
                                     bool checkOn);

}  // namespace disk
