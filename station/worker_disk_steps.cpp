// The worker's disk steps: partition, format and the read/write test.
#include <cstdint>
#include <mutex>
#include <string>

#include "bridge/disk_queries.h"
#include "bridge/drive_identity.h"
#include "disk/capacity_checks.h"
#include "disk/partition_writer.h"
#include "disk/rw_speed_test.h"
#include "disk/volume_formatter.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "records/fixed_text.h"
#include "records/run_locks.h"
#include "station/port_worker_steps.h"

namespace station::worker {
namespace {

using records::FieldText;

std::string RootOf(char letter) {
    return std::string(1, letter) + ":\\";
}

}  // namespace

void PortWorker::Partition() {
    constexpr StepField kState = &PortRecord::partitionState;
    if (!GateOpen(kState, Gate(live().EnPartition, controls().partitionBoxShown))) {
        // The later steps still want the letter; hasDriveLetter tells only
        // of the partition step's own search.
        char letter = DriveLetter();
        if (letter == 0 && bridge::GetDiskLetter(Path().c_str(), &letter) != 0) {
            Change([letter](PortRecord& r) { r.driveLetter = letter; });
        }
        return;
    }
    SetState(kState, StepState::Running);
    const std::string path = Path();
    const auto write =
        context_.live.isWindows2000 ? disk::CreateMbrPartitionLegacy : disk::CreateMbrPartitionEx;
    bool found = false;
    if (failed_) {
        SetState(kState, StepState::NotApplicable);
    } else if (write(path.c_str()) != 0 && FindLetterAfterPartition()) {
        SetState(kState, StepState::Pass);
        found = true;
    } else {
        FailStep(kState);
    }
    if (!found) {
        Change([](PortRecord& r) { r.hasDriveLetter = 0; });
    }
    Post();
}

bool PortWorker::FindLetterAfterPartition() {
    const std::string path = Path();
    for (int attempt = 1; attempt <= kPartitionLetterAttempts; ++attempt) {
        platform::SleepMs(kLetterRetryMs);
        if (TakeDiskLetter(path)) {
            return true;
        }
        platform::DebugLine(std::to_string(job_.portIndex) + " Port : GetDiskLetter Fail " +
                            std::to_string(attempt) + " times!!\n");
    }
    return false;
}

void PortWorker::Format() {
    constexpr StepField kState = &PortRecord::formatState;
    if (!GateOpen(kState, Gate(live().EnFormat, controls().formatBoxShown))) {
        return;
    }
    SetState(kState, StepState::Running);
    Change([](PortRecord& r) { r.formatOk = 0; });
    const char letter = DriveLetter();
    if (failed_) {
        SetState(kState, StepState::NotApplicable);
    } else if (letter == 0 || FormatFoundVolume(letter) != disk::kVolumeFormatted) {
        FailStep(kState);
    } else {
        const bool inRange = JudgeFreeSpace(kState);
        Change([inRange](PortRecord& r) { r.formatOk = inRange ? 1 : 0; });
        CloseFormatPopup();
    }
    Post();
}

// A format-type position outside the list is refused by FormatVolume before
// any work, so the step fails.
int PortWorker::FormatFoundVolume(char letter) {
    const std::string label(FieldText(live().DiskLabel));
    return disk::FormatVolume(RootOf(letter).c_str(), 1, label.c_str(), controls().formatTypeIndex,
                              static_cast<std::uint32_t>(live().FmtSecPerClus));
}

// The free bytes after the step, and field = Pass when they lie in the set
// range (true), else Unmatched with the port failed.
bool PortWorker::JudgeFreeSpace(StepField field) {
    const std::string path = Path();
    const auto freeBytes = static_cast<std::int64_t>(bridge::GetDeviceFreeBytes(path.c_str()));
    Change([freeBytes](PortRecord& r) { r.freeBytes = freeBytes; });
    if (disk::IsFreeSpaceInRange(path.c_str(), live().FreeSpace, live().FreeSpaceRange,
                                 switches().freeSpaceCheckOn) != 0) {
        SetState(field, StepState::Pass);
        return true;
    }
    SetState(field, StepState::Unmatched);
    failed_ = true;
    return false;
}

void PortWorker::CloseFormatPopup() const {
    if (!SystemRaisesFormatPopup()) {
        return;
    }
    for (int i = 0; i < kFormatPopupCloseCalls; ++i) {
        const bool closed = bridge::CloseSystemPopup() != 0;
        platform::SleepMs(kFormatPopupCloseMs);
        if (closed) {
            return;
        }
    }
}

void PortWorker::RwTest() {
    constexpr StepField kState = &PortRecord::rwState;
    if (!GateOpen(kState, Gate(live().EnRWTest, controls().rwTestBoxShown))) {
        return;
    }
    SetState(kState, StepState::Running);
    const PortRecord record = Record();
    if (failed_) {
        SetState(kState, StepState::NotApplicable);
    } else if (record.driveLetter == 0 || !RunRwPasses(record)) {
        FailStep(kState);
    } else {
        JudgeFreeSpace(kState);
        if (SpeedsBelowThresholds()) {
            FailStep(kState);  // also after an Unmatched
        }
    }
    Post();
}

// The warm-up pass, outside any lock and never judged, then the measured
// pass; a USB 3.0 link measures at least 256 MB. The drive's cache is
// flushed after, whatever the outcome.
bool PortWorker::RunRwPasses(const PortRecord& record) {
    float read = 0.0f;
    float write = 0.0f;
    (void)disk::RunRwSpeedTest(record.driveLetter, read, write, kWarmUpPassMB);  // never judged
    std::uint32_t sizeMB = static_cast<std::uint32_t>(live().RWDataSize);
    if (record.usb3Link != 0 && sizeMB < kUsb3MinimumPassMB) {
        sizeMB = kUsb3MinimumPassMB;
    }
    const bool passed = MeasureSpeeds(record.driveLetter, sizeMB);
    Flush(kRwTestFlushes);
    return passed;
}

// The measured pass, one port at a time, so the others' tests do not
// disturb the speeds.
bool PortWorker::MeasureSpeeds(char letter, std::uint32_t sizeMB) {
    std::lock_guard<std::mutex> hold(records::RwTestLock);
    float read = 0.0f;
    float write = 0.0f;
    const bool passed =
        disk::RunRwSpeedTest(letter, read, write, static_cast<std::int32_t>(sizeMB)) != 0;
    const float shift = copy().PerfShift;
    Change([read, write, shift](PortRecord& r) {
        r.readSpeed = read * shift;
        r.writeSpeed = write * shift;
    });
    return passed;
}

// Each threshold is judged on its own; 0 means "not judged".
bool PortWorker::SpeedsBelowThresholds() const {
    const PortRecord record = Record();
    const auto below = [](std::int32_t threshold, float speed) {
        return threshold >= 1 && static_cast<float>(threshold) > speed;
    };
    return below(copy().USBReadPerformance, record.readSpeed) ||
           below(copy().USBWritePerformance, record.writeSpeed);
}

}  // namespace station::worker
