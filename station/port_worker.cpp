/*
 * Takes one port from start to end on its own thread, and holds the helpers through which the
 * steps read and change the port's shared record. Run calls the steps in a fixed sequence; each
 * leaves its state in the record, while failed_ carries a failure forward to End, which turns it
 * into the result. A failed flash erase skips the steps between but still reaches End, so a result
 * is set either way.
 */
#include "station/port_worker.h"

#include <string>

#include "bridge/disk_queries.h"
#include "bridge/drive_identity.h"
#include "bridge/standard_commands.h"
#include "bridge/taskfile_commands.h"
#include "platform/platform.h"
#include "records/fixed_text.h"
#include "station/port_worker_steps.h"
#include "station/restart_barrier.h"

namespace station {

namespace worker {

bool SystemRaisesFormatPopup() {
    return bridge::IsWindows7OrLater() != 0 || bridge::IsWindows8() != 0;
}

// Every port draws the identity block's random byte from a generator of
// its own, so no worker waits for or disturbs another's.
PortWorker::PortWorker(records::PortJob& job, const RunContext& context)
    : job_(job),
      context_(context),
      random_(std::random_device{}() ^ static_cast<std::uint32_t>(job.portIndex)) {}

void PortWorker::Run() {
    Start();
    if (EraseFlash()) {
        QueryUsb3Link();
        VerifyIdentity();
        CheckUsb3();
        // Each step adds its progress whether it ran or not.
        Partition();
        AddProgress(kProgressPartition);
        Format();
        AddProgress(kProgressFormat);
        RwTest();
        AddProgress(kProgressRwTest);
        CopySoftware();
        AddProgress(kProgressSwCopy);
        CompareFolders();
        AddProgress(kProgressFolderCompare);
        // Progress stands at 5 + 25 + 35 + 10 + 5 + 5 = 85 here. The firmware shares of 10 and 15
        // can take it to 110 before End sets it to 100.
        RunFirmwareSteps();
    }
    End();
}

void PortWorker::Start() {
    // A copy of its own, so that changes made for this port do not reach the image in the context
    // shared by the run.
    localImage_ = context_.eepromImage;
    configBlock_.fill(0);
    failed_ = false;
    Change([](PortRecord& record) {
        // Zero stands for no outcome yet; End writes 1 or -1 to both fields.
        record.result = 0;
        record.yieldResult = 0;
        record.progress = kProgressAtStart;
    });
    Post();
}

// Debugging only: the box is hidden and unticked in the window. Erases the
// whole flash and restarts the bridge, so that it comes back on its ROM code.
bool PortWorker::EraseFlash() {
    if (!controls().eraseFlashTicked) {
        // Nothing to erase counts as success, because Run takes false as the order to go straight
        // to End.
        return true;
    }
    SetState(&PortRecord::firmwareState, StepState::Running);
    Post();
    // Only a return of exactly 1 is success. On failure the restart is left out and FailStep makes
    // the port's result -1.
    if (bridge::WriteFlashBlockDf(Path().c_str(), 0, nullptr, 0, bridge::kEraseChip) != 1) {
        FailStep(&PortRecord::firmwareState);
        return false;
    }
    platform::SleepMs(kAfterChipEraseMs);
    if (!RunRestartBarrier(job_.portIndex, copy().MPResetWait, VendorRestart, failed_)) {
        SetState(&PortRecord::firmwareState, StepState::Fail);
        return false;
    }
    SetState(&PortRecord::firmwareState, StepState::Pass);
    Post();
    return true;
}

void PortWorker::End() {
    firmwareCopy_.reset();
    workBuffer_.reset();
    if (SystemRaisesFormatPopup()) {
        // 101 tries with a 2 ms sleep after each take at least about 202 ms.
        for (int i = 0; i < kEndPopupCloseCalls; ++i) {
            (void)bridge::CloseSystemPopup();  // a fixed number of tries, dialog or not
            platform::SleepMs(kEndPopupCloseMs);
        }
    }
    Flush(kEndFlushes);
    const std::int32_t result = failed_ ? -1 : 1;
    Change([result](PortRecord& record) {
        // Progress is set rather than added, so a worker that stopped early and one that passed
        // 100 both end at the same value. The message goes out after this change, so the window
        // finds the final values when it reads the record.
        record.result = result;
        record.yieldResult = result;
        record.progress = kProgressAtEnd;
    });
    Post();
}

PortRecord PortWorker::Record() const {
    // When there is no snapshot the caller gets a default record, not an error.
    return records::PortRecords.Snapshot(job_.portIndex).value_or(PortRecord{});
}

std::string PortWorker::Path() const {
    // The snapshot is a temporary that ends with this statement, so the text is returned as a
    // string of its own.
    return std::string(records::FieldText(Record().devicePath));
}

char PortWorker::DriveLetter() const {
    return Record().driveLetter;
}

void PortWorker::SetState(StepField field, StepState state) {
    // The field is a pointer to member, which lets one function serve every step's state.
    Change([field, state](PortRecord& record) { record.*field = state; });
}

// Hands the gate's value back so that a step can test it directly. A shut gate does not touch
// failed_, so a step that is switched off does not fail the port.
bool PortWorker::GateOpen(StepField field, bool open) {
    if (!open) {
        SetState(field, StepState::NotRun);
    }
    return open;
}

bool PortWorker::TakeDiskLetter(const std::string& path) {
    char letter = DriveLetter();
    // A return of 0 is a miss and leaves both the stored letter and hasDriveLetter as they were.
    if (bridge::GetDiskLetter(path.c_str(), &letter) == 0) {
        return false;
    }
    Change([letter](PortRecord& r) {
        r.driveLetter = letter;
        r.hasDriveLetter = 1;
    });
    return true;
}

void PortWorker::FailStep(StepField field) {
    SetState(field, StepState::Fail);
    // Once set, the flag stays for the rest of the run; only Start clears it. No message is posted
    // here, so the caller or a later step has to do it.
    failed_ = true;
}

void PortWorker::AddProgress(std::int32_t percent) {
    // The addition happens inside the edit, on the record's current value, not on an earlier
    // snapshot.
    Change([percent](PortRecord& record) { record.progress += percent; });
}

void PortWorker::Post() const {
    // Without a host the steps run the same, only without messages.
    if (context_.host != nullptr) {
        context_.host->PostPortStatus();
    }
}

void PortWorker::Flush(int times) const {
    const std::string path = Path();
    for (int i = 0; i < times; ++i) {
        (void)bridge::FlushCacheExt(path.c_str());  // best effort: no step fails on a flush
    }
}

}  // namespace worker

int PortWorkerThreadProc(std::unique_ptr<records::PortJob> job, const RunContext& context) {
    platform::current().system().setCurrentThreadPriority(platform::ThreadPriority::TimeCritical);
    // A missing job or an index out of range skips all steps, and the thread still returns 0.
    if (job && records::IsPortIndex(job->portIndex)) {
        worker::PortWorker(*job, context).Run();
    }
    // The worker holds a reference to the job; it was a temporary and is already destroyed here,
    // so the job can go.
    job.reset();
    return 0;
}

}  // namespace station
