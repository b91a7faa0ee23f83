/*
 * Defines the station's record table and the texts for step states. Copying and clearing lock one
 * slot at a time, while TakeYieldResult relies on the atomic field alone.
 */
#include "records/port_record.h"

namespace records {

PortRecordTable PortRecords;

namespace {

constexpr std::array<std::string_view, 6> kListTexts = {"Fail",    "",    "Pass",
                                                        "Running", "N/A", "Unmatched"};
constexpr std::array<std::string_view, 6> kLogTexts = {"Fail", "----", "Pass",
                                                       "----", "----", "Unmatched"};

// Both tables are indexed by the state plus 1; other values have no text.
std::string_view TextOf(const std::array<std::string_view, 6>& texts, StepState state) {
    // Fail (-1) lands on entry 0 and Unmatched (4) on entry 5.
    const std::int32_t position = static_cast<std::int32_t>(state) + 1;
    if (position < 0 || position >= static_cast<std::int32_t>(texts.size())) {
        return {};
    }
    return texts[static_cast<std::size_t>(position)];
}

}  // namespace

std::string_view StepStateListText(StepState state) {
    return TextOf(kListTexts, state);
}

std::string_view StepStateLogText(StepState state) {
    return TextOf(kLogTexts, state);
}

std::optional<PortRecord> PortRecordTable::Snapshot(std::int32_t index) const {
    if (!IsPortIndex(index)) {
        return std::nullopt;
    }
    const Slot& slot = slots_[static_cast<std::size_t>(index)];
    std::lock_guard<std::mutex> guard(slot.lock);
    // The returned copy is made before the guard is released.
    return slot.record;
}

std::array<PortRecord, kStationPortCount> PortRecordTable::SnapshotAll() const {
    std::array<PortRecord, kStationPortCount> copies;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        // Each record is consistent in itself, but the array is not one moment in time: record 0
        // may change while record 5 is copied.
        std::lock_guard<std::mutex> guard(slots_[i].lock);
        copies[i] = slots_[i].record;
    }
    return copies;
}

std::int32_t PortRecordTable::TakeYieldResult(std::int32_t index) {
    if (!IsPortIndex(index)) {
        return 0;
    }
    // A second call gets 0 until a new result is stored.
    return slots_[static_cast<std::size_t>(index)].record.yieldResult.exchange(0);
}

void PortRecordTable::ClearAll() {
    for (Slot& slot : slots_) {
        std::lock_guard<std::mutex> guard(slot.lock);
        // This also zeroes yieldResult, so a result not yet taken is dropped.
        slot.record = PortRecord{};
    }
}

}  // namespace records
