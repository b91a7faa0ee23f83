/*
 * Runs one thread per port and tracks its end with a running flag and a condition variable. Start
 * launches RunPortWorker, which turns an escaping exception into a failed port; Ended then clears
 * the flag and wakes WaitForAnEnd. A finished thread stays joinable until JoinAll, so Started
 * remains true for it.
 */
#include "station/run_workers.h"

#include <exception>
#include <string>
#include <system_error>
#include <utility>

#include "platform/debug_output.h"
#include "station/port_worker.h"

namespace station {
namespace {

void FailPortAfterEscape(std::int32_t portIndex, const RunContext& context, const char* what) {
    platform::DebugLine(std::to_string(portIndex) + " Port : worker ended by " + what + "\n");
    records::PortRecords.Update(portIndex, [](records::PortRecord& record) {
        record.result = -1;
        record.yieldResult = -1;
    });
    if (context.host != nullptr) {
        context.host->PostPortStatus();
    }
}

}  // namespace

void RunPortWorker(std::unique_ptr<records::PortJob> job, const RunContext& context) {
    // Read before the job is moved away, as the handlers below still need it.
    const std::int32_t portIndex = job ? job->portIndex : -1;
    try {
        PortWorkerThreadProc(std::move(job), context);
    } catch (const std::exception& error) {
        FailPortAfterEscape(portIndex, context, error.what());
    } catch (...) {
        FailPortAfterEscape(portIndex, context, "an unknown exception");
    }
}

RunWorkers::~RunWorkers() {
    JoinAll();
}

bool RunWorkers::Start(std::unique_ptr<records::PortJob> job, const RunContext& context) {
    if (!job || !records::IsPortIndex(job->portIndex)) {
        return false;
    }
    const auto index = static_cast<std::size_t>(job->portIndex);
    if (threads_[index].joinable()) {
        return false;  // one worker per port and run
    }
    // Set before the thread exists: a worker that ended at once would otherwise have its false
    // overwritten and count as running for good.
    running_[index] = true;
    try {
        threads_[index] = std::thread([this, &context, job = std::move(job)]() mutable {
            const std::int32_t portIndex = job->portIndex;
            RunPortWorker(std::move(job), context);
            Ended(portIndex);
        });
    } catch (const std::system_error&) {
        // No thread will call Ended for this port, so the flag is taken back here.
        running_[index] = false;
        return false;
    }
    return true;
}

bool RunWorkers::Started(std::int32_t portIndex) const {
    return records::IsPortIndex(portIndex) &&
           threads_[static_cast<std::size_t>(portIndex)].joinable();
}

int RunWorkers::RunningCount() const {
    int count = 0;
    for (const auto& running : running_) {
        count += running.load() ? 1 : 0;
    }
    return count;
}

void RunWorkers::WaitForAnEnd(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> hold(endLock_);
    // The flag keeps an end that came before the wait. Several ends merge into one return, so one
    // wake-up can mean more than one finished worker.
    endSignal_.wait_for(hold, timeout, [this] { return anEnd_; });
    anEnd_ = false;
}

void RunWorkers::JoinAll() {
    for (auto& thread : threads_) {
        if (thread.joinable()) {
            thread.join();
        }
    }
}

void RunWorkers::Ended(std::int32_t portIndex) {
    {
        // Changed under the lock, so the signal cannot fall between the waiter's test and its
        // sleep.
        std::lock_guard<std::mutex> hold(endLock_);
        running_[static_cast<std::size_t>(portIndex)] = false;
        anEnd_ = true;
    }
    endSignal_.notify_all();
}

}  // namespace station
