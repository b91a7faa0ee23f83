/*
 * Collects SIGINT and SIGTERM through one shared set: blocked first, so that they stay pending,
 * then taken by sigwait.
 */
#include "platform/host/ending_signals.h"

#include <pthread.h>
#include <signal.h>

namespace host {
namespace {

sigset_t EndingSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

}  // namespace

void BlockEndingSignals() {
    const sigset_t signals = EndingSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

int WaitForEndingSignal() {
    const sigset_t signals = EndingSignals();
    int signal = 0;
    while (sigwait(&signals, &signal) != 0) {
    }
    return signal;
}

void WakeEndingSignalWaiter(std::thread& waiter) {
    // Blocked in the waiter, the signal stays pending if sigwait has not been reached yet.
    pthread_kill(waiter.native_handle(), SIGTERM);
}

}  // namespace host
