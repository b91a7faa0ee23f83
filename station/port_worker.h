#pragma once
// The body of one port worker thread: the production steps of one port in
// their fixed order, each step's state kept in the port's record, and a
// WM_PORT_STATUS posted to the run's host whenever an outcome is known.
//
// Order: start, erase flash (debugging only), USB 3.0 link, identity
// verification, USB 3.0 check, partition, format, read/write test, software
// copy, folder compare, the firmware check and programming steps, the end.
// The first step that fails sets the port's failed flag; the later steps then
// show N/A or Fail without being tried, and the port's result is Fail.
#include <cstdint>
#include <memory>

#include "records/port_record.h"
#include "station/run_context.h"

namespace station {

// Runs the steps for the port of job.portIndex, with the job's settings copy
// and the run's shared context, and returns 0. The worker owns its job and
// frees it as its very last action; the context must outlive the worker.
// Sets its own thread to time-critical priority first.
int PortWorkerThreadProc(std::unique_ptr<records::PortJob> job, const RunContext& context);

}  // namespace station
