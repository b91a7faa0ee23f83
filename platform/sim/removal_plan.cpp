/*
 * Counts each request by kind, spends a stock of vetoes shared by both kinds, and then lets
 * ejectOnly_ decide.
 */
#include "platform/sim/removal_plan.h"

namespace sim {

RemovalPlan::RemovalPlan(std::uint32_t vetoes, bool ejectOnly)
    : vetoesLeft_(vetoes), ejectOnly_(ejectOnly) {}

void RemovalPlan::set(std::uint32_t vetoes, bool ejectOnly) {
    std::lock_guard<std::mutex> hold(lock_);
    vetoesLeft_ = vetoes;
    ejectOnly_ = ejectOnly;
}

std::uint32_t RemovalPlan::answer(RemovalRequest request) {
    std::lock_guard<std::mutex> hold(lock_);
    const bool eject = request == RemovalRequest::Eject;
    ++(eject ? ejects_ : queryAndRemoves_);
    // With 2 vetoes left, two requests of either kind are refused and the third goes on to the
    // ejectOnly_ test. kEveryTime is not counted down, so it never runs out.
    if (vetoesLeft_ != 0) {
        if (vetoesLeft_ != kEveryTime) {
            --vetoesLeft_;
        }
        return kVetoOutstandingOpen;
    }
    return ejectOnly_ && !eject ? kVetoIllegalDeviceRequest : 0;
}

std::uint32_t RemovalPlan::requests(RemovalRequest request) const {
    std::lock_guard<std::mutex> hold(lock_);
    return request == RemovalRequest::Eject ? ejects_ : queryAndRemoves_;
}

}  // namespace sim
