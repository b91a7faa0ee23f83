#include "disk/capacity_checks.h"

#include <cmath>

#include "bridge/drive_identity.h"
#include "records/production_settings.h"

namespace disk {
namespace {

constexpr double kGbPerMiB = 0.00105;
constexpr float kCapacityTolerance = 0.1f;

}  // namespace

int IsCapacityInTolerance(std::int32_t capacityMB, std::int32_t expectedGB) {
    const auto x = static_cast<float>(static_cast<float>(capacityMB) * kGbPerMiB);
    if (!(x > 0.0f)) {
        return 0;  // nothing measured: no size is within a tolerance of it
    }
    const float d = std::trunc(x - static_cast<float>(expectedGB));  // whole GB, towards zero
    return std::fabs(d) / x < kCapacityTolerance ? 1 : 0;
}

int IsFreeSpaceInRange(const char* path, std::int64_t freeSpace, std::int64_t range) {
    return IsFreeSpaceInRange(path, freeSpace, range, records::freeSpaceCheckOn.load() != 0);
}

int IsFreeSpaceInRange(const char* path, std::int64_t freeSpace, std::int64_t range, bool checkOn) {
    if (!checkOn) {
        return 1;
    }
    if (range < 0) {
        return 0;
    }
    // |free space - free bytes| <= range, without the sums that could overflow.
    const std::uint64_t freeBytes = bridge::GetDeviceFreeBytes(path);
    const auto expected = static_cast<std::uint64_t>(freeSpace);
    std::uint64_t distance = 0;
    if (freeSpace < 0) {
        distance = freeBytes + (~expected + 1);
        if (distance < freeBytes) {
            return 0;  // further apart than any range
        }
    } else {
        distance = freeBytes > expected ? freeBytes - expected : expected - freeBytes;
    }
    return distance <= static_cast<std::uint64_t>(range) ? 1 : 0;
}

}  // namespace disk
