#pragma once
// The locks and counters one production run shares between its workers and
// the subsystems they call.
//
// PortResetLock serialises bridge restarts, the re-finding of restarted
// devices and the system formatter; RwTestLock lets one port at a time
// measure its speed. ActivePortCount and ResetBarrierCount form the restart
// barrier: they change only under PortResetLock, and waiters are told
// through ResetBarrierChanged instead of reading them unlocked.
// FormatRetryCount bounds the retries of both formatters.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace records {

inline std::mutex PortResetLock;
inline std::mutex RwTestLock;
inline std::atomic<std::int32_t> ActivePortCount{0};
inline std::atomic<std::int32_t> ResetBarrierCount{0};
// Notified under PortResetLock whenever ResetBarrierCount changes.
inline std::condition_variable ResetBarrierChanged;
inline std::atomic<std::int32_t> FormatRetryCount{0};

}  // namespace records
