/*
 * Scripts the outcome of simulated formats and label changes: setters overwrite parts of one spec,
 * the take calls use up its failure counts, and a log and a counter keep what was asked. The
 * methods hold one mutex for their whole body, so a setter never lands in the middle of a take.
 */
#include "platform/sim/formatter_plan.h"

namespace sim {

// Needs mutex_ held by the caller, as count lies inside spec_. A count of 2 yields true, true,
// then false; kAlways is never decremented.
bool FormatterPlan::TakeOne(std::uint32_t& count) {
    if (count == 0) {
        return false;
    }
    if (count != FormatterSpec::kAlways) {
        --count;
    }
    return true;
}

void FormatterPlan::setAvailable(bool available) {
    std::lock_guard lock(mutex_);
    spec_.available = available;
}

void FormatterPlan::failNext(std::uint32_t formats) {
    std::lock_guard lock(mutex_);
    spec_.failures = formats;
}

void FormatterPlan::setNeverDone(bool neverDone) {
    std::lock_guard lock(mutex_);
    spec_.neverDone = neverDone;
}

void FormatterPlan::failLabels(std::uint32_t changes) {
    std::lock_guard lock(mutex_);
    spec_.labelFailures = changes;
}

bool FormatterPlan::available() const {
    std::lock_guard lock(mutex_);
    return spec_.available;
}

FormatOutcome FormatterPlan::takeFormat() {
    std::lock_guard lock(mutex_);
    // Tested first, so formats that never complete leave the failure count untouched.
    if (spec_.neverDone) {
        return FormatOutcome::NeverDone;
    }
    return TakeOne(spec_.failures) ? FormatOutcome::ReportsFailure : FormatOutcome::Formatted;
}

bool FormatterPlan::takeLabelRefusal() {
    std::lock_guard lock(mutex_);
    ++labelChanges_;
    return TakeOne(spec_.labelFailures);
}

void FormatterPlan::record(FormatCall call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
}

std::vector<FormatCall> FormatterPlan::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::uint32_t FormatterPlan::labelChanges() const {
    std::lock_guard lock(mutex_);
    return labelChanges_;
}

}  // namespace sim
