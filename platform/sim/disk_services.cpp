/*
 * Lets chosen disk calls fail and keeps a record of calls. A DiskFault is described through
 * chained setters and handed to a DiskFaultPlan, whose strike() counts calls against it and
 * returns an error when one is due. The plan and the DiskCallLog share nothing, and each locks its
 * own mutex in every method.
 */
#include "platform/sim/disk_services.h"

namespace sim {

DiskFault DiskFault::On(DiskService service) {
    DiskFault fault;
    fault.service = service;
    return fault;
}

// The setters return a reference to the same object, so a chain begun on the temporary from On()
// must be copied before the full expression ends.
DiskFault& DiskFault::onBridge(std::string name) {
    bridge = std::move(name);
    return *this;
}

DiskFault& DiskFault::at(std::uint64_t offset) {
    atOffset = offset;
    return *this;
}

DiskFault& DiskFault::nth(std::uint32_t n) {
    nthTime = n;
    return *this;
}

DiskFault& DiskFault::forTimes(std::uint32_t count) {
    times = count;
    return *this;
}

DiskFault& DiskFault::always() {
    return forTimes(0);
}

DiskFault& DiskFault::withError(platform::ErrorCode code) {
    error = code;
    return *this;
}

bool DiskFault::matches(const DiskCall& call) const {
    // The offset must be equal: a call that starts at 0 and runs across 512 does not match
    // at(512).
    return call.service == service && (bridge.empty() || bridge == call.bridge) &&
           (!atOffset || *atOffset == call.offset);
}

void DiskFaultPlan::add(DiskFault fault) {
    std::lock_guard lock(mutex_);
    entries_.push_back({std::move(fault), 0});
}

void DiskFaultPlan::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

std::optional<platform::ErrorCode> DiskFaultPlan::strike(const DiskCall& call) {
    std::lock_guard lock(mutex_);
    std::optional<platform::ErrorCode> struck;
    for (auto& entry : entries_) {
        if (!entry.fault.matches(call)) {
            continue;
        }
        // Counting goes on after an earlier fault has struck, so a later entry's count includes
        // calls it did not decide.
        const std::uint32_t seen = ++entry.seen;
        const auto& fault = entry.fault;
        // With nthTime 3 and times 2, matching calls 3 and 4 fail and call 5 passes. The first
        // test also keeps the unsigned subtraction from wrapping.
        const bool inRange =
            seen >= fault.nthTime && (fault.times == 0 || seen - fault.nthTime < fault.times);
        if (inRange && !struck) {
            struck = fault.error;
        }
    }
    return struck;
}

void DiskCallLog::add(DiskCall call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
}

std::vector<DiskCall> DiskCallLog::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<DiskCall> DiskCallLog::calls(DiskService service) const {
    std::lock_guard lock(mutex_);
    std::vector<DiskCall> found;
    for (const auto& call : calls_) {
        if (call.service == service) {
            found.push_back(call);
        }
    }
    return found;
}

void DiskCallLog::clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

}  // namespace sim
