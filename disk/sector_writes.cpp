/*
 * Writes runs of sectors through the platform's device layer. write_sect sends the caller's buffer
 * as a single request, while zero_sectors sends one buffer again and again and prints the rate at
 * the end. Both go through WroteAll, which counts a short write as a failure, and neither undoes
 * what landed before a failure.
 */
#include "disk/sector_writes.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "base/padded_buffer.h"
#include "platform/debug_output.h"
#include "platform/platform.h"

namespace disk {
namespace {

platform::DeviceIo& Io() {
    return platform::current().deviceIo();
}

bool WroteAll(platform::DeviceHandle handle, std::uint64_t offset, const void* data,
              std::uint32_t length) {
    std::uint32_t written = 0;
    return Io().writeAt(handle, offset, data, length, &written).ok && written == length;
}

void ReportClearing(std::uint64_t bytes, std::uint64_t ticks) {
    const double frequency =
        static_cast<double>(platform::current().clock().performanceFrequency());
    const double seconds = static_cast<double>(ticks) / frequency;
    // A run too short for the clock to see shows a rate of 0 instead of dividing by zero.
    const double rate = seconds > 0 ? static_cast<double>(bytes) / seconds : 0.0;
    std::printf("Cleared %" PRIu64 " bytes in %.3f s (%.0f bytes/s)\n", bytes, seconds, rate);
}

}  // namespace

bool write_sect(platform::DeviceHandle handle, std::uint64_t sector, std::uint32_t bytesPerSector,
                const std::uint8_t* data, std::uint32_t count) {
    // Multiplied in 64 bits because the request length has only 32: 8,388,608 sectors of 512 bytes
    // make 4,294,967,296, one more than fits, and are refused instead of wrapping to 0.
    const std::uint64_t length = std::uint64_t{count} * bytesPerSector;
    if (length > UINT32_MAX || !WroteAll(handle, SectorOffset(sector, bytesPerSector), data,
                                         static_cast<std::uint32_t>(length))) {
        platform::DebugLine("write_sect Failed to write");
        return false;
    }
    return true;
}

bool zero_sectors(platform::DeviceHandle handle, std::uint64_t start, std::uint32_t bytesPerSector,
                  std::uint64_t count) {
    // A size of 0 would divide by zero below, and one above the burst would make burstSectors 0,
    // so the loop would never advance.
    if (bytesPerSector == 0 || bytesPerSector > kZeroBurstBytes) {
        return false;
    }
    const std::uint64_t burstSectors = kZeroBurstBytes / bytesPerSector;
    const base::PaddedBuffer zeros(static_cast<std::size_t>(burstSectors) * bytesPerSector);
    if (!zeros.valid()) {
        return false;
    }
    auto& clock = platform::current().clock();
    const std::uint64_t begun = clock.performanceCounter();
    std::uint64_t done = 0;
    while (done < count) {
        // The last burst is cut to what remains: 5,000 sectors of 512 bytes go out as 2,048, 2,048
        // and 904.
        const std::uint64_t sectors = std::min(burstSectors, count - done);
        const auto bytes = static_cast<std::uint32_t>(sectors * bytesPerSector);
        if (!WroteAll(handle, SectorOffset(start + done, bytesPerSector), zeros.data(), bytes)) {
            platform::DebugLine("zero_sectors Failed to write");
            return false;
        }
        done += sectors;
    }
    ReportClearing(done * bytesPerSector, clock.performanceCounter() - begun);
    return true;
}

}  // namespace disk
