#pragma once
// The worker threads of one run, one per started port, owned by the run:
// each is joined before the run goes on, none is ever detached. The run's
// window thread asks which are still running while it handles the window's
// events, and idles between passes until a worker ends.
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "records/port_record.h"
#include "station/run_context.h"

namespace station {

class RunWorkers {
  public:
    RunWorkers() = default;
    RunWorkers(const RunWorkers&) = delete;
    RunWorkers& operator=(const RunWorkers&) = delete;
    // Joins whatever still runs.
    ~RunWorkers();

    // Starts PortWorkerThreadProc for job's port, which sets its own thread
    // to time-critical priority. The context must outlive the thread. False
    // when the system gives no thread (or the port has one already).
    bool Start(std::unique_ptr<records::PortJob> job, const RunContext& context);

    bool Started(std::int32_t portIndex) const;
    // Workers started and not yet at their end.
    int RunningCount() const;
    // Returns once a worker has ended since the last call, or after timeout.
    void WaitForAnEnd(std::chrono::milliseconds timeout);
    // Joins every started thread and forgets it.
    void JoinAll();

  private:
    void Ended(std::int32_t portIndex);

    std::array<std::thread, records::kStationPortCount> threads_;
    std::array<std::atomic<bool>, records::kStationPortCount> running_{};
    std::mutex endLock_;
    std::condition_variable endSignal_;
    bool anEnd_ = false;  // guarded by endLock_
};

// One worker's whole life, on its own thread: the port's steps, then the
// end signalled. An exception that escapes the steps fails the port instead
// of ending the program (which would lose the run's log).
void RunPortWorker(std::unique_ptr<records::PortJob> job, const RunContext& context);

}  // namespace station
