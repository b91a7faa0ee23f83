#pragma once
// SIGINT and SIGTERM taken by a thread of their own (sigwait), so that no
// handler runs inside another thread's work: the one way a run can clean up
// after an operator's Ctrl+C or a kill.
#include <thread>

namespace host {

// Blocks both signals in the calling thread, and so in every thread it
// starts later: call it first thing in main.
void BlockEndingSignals();

// Waits until one of them is sent to the process or to the calling thread;
// returns its number.
int WaitForEndingSignal();

// Sends the waiting thread a signal of its own, so that it returns.
void WakeEndingSignalWaiter(std::thread& waiter);

}  // namespace host
