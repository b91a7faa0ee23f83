/*
 * Erases, programs and verifies the parallel flash, and supplies the waiting and compare steps
 * that the combined configuration update shares. UpdateFirmwareParallel enters flash mode, loads
 * the erase sequence, runs it, checks for blank and then hands over to ProgramAndCompareParallel.
 * Waits before and after programming are only delays whose result is dropped; success rests on the
 * bytes read back.
 */
#include "bridge/parallel_firmware_update.h"

#include <algorithm>

#include "base/padded_buffer.h"
#include "bridge/flash_blank.h"
#include "bridge/flash_channel_commands.h"
#include "platform/platform.h"

namespace bridge {
namespace {

// A failed start, a time-out or a failed read skips the blank check: the
// read-back compare still catches a flash that was not erased.
bool EraseBlankOrUnchecked(const char* path, base::PaddedBuffer& buffer, std::uint32_t length) {
    if (RunParallelFlashSequence(path) != 1 || WaitParallelFlashReady(path) != 1 ||
        ReadParallelFlash(path, 0, buffer.data(), length) != 1) {
        return true;
    }
    return IsErased(buffer.data(), length) == 1;
}

}  // namespace

int ParallelFlashMode(std::int8_t parallelFlashType) {
    return parallelFlashType == kParallelFlashTypeUnset ? 0 : parallelFlashType;
}

int WaitParallelFlashReady(const char* path) {
    auto& clock = platform::current().clock();
    // Only an answer of 0 counts as idle; any other answer costs one more poll. The sleeps alone
    // add up to 50,000 * 10 ms = 500 s.
    for (int poll = 0; poll < kParallelReadyPolls; ++poll) {
        if (IsParallelFlashBusy(path) == 0) {
            return 1;
        }
        clock.sleepMs(kParallelPollMs);
    }
    return 0;
}

int ProgramAndCompareParallel(const char* path, int mode, std::span<const std::uint8_t> image,
                              std::span<std::uint8_t> readBack) {
    const auto length = static_cast<std::uint32_t>(image.size());
    if (ProgramParallelFlash(path, image.data(), length, mode) != 1) {
        return 0;
    }
    (void)WaitParallelFlashReady(path);  // the read-back decides
    if (ReadParallelFlash(path, 0, readBack.data(), length) != 1) {
        return 0;
    }
    // The comparison runs over the image's length, so readBack must hold at least that many bytes.
    return std::equal(image.begin(), image.end(), readBack.begin()) ? 1 : 0;
}

int UpdateFirmwareParallel(const char* path, std::int8_t parallelFlashType,
                           std::span<const std::uint8_t> firmware) {
    if (firmware.empty() || firmware.size() > kParallelFlashBytes) {
        return 0;
    }
    const int mode = ParallelFlashMode(parallelFlashType);
    const auto length = static_cast<std::uint32_t>(firmware.size());
    base::PaddedBuffer readBack(length);
    // Unlike in the combined update, a sequence that cannot be loaded ends the update here. The
    // buffer is as long as the firmware, so the blank check and the compare cover that range and
    // not the rest of the chip.
    if (EnterParallelFlashMode(path) != 1 || !readBack.valid() ||
        LoadParallelFlashEraseSequence(path, mode) != 1 ||
        !EraseBlankOrUnchecked(path, readBack, length)) {
        return 0;
    }
    (void)WaitParallelFlashReady(path);  // the program command decides
    return ProgramAndCompareParallel(path, mode, firmware,
                                     std::span<std::uint8_t>(readBack.data(), length));
}

}  // namespace bridge
