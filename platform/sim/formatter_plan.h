#pragma once
// The live plan of the simulated system formatter: whether it is there, how
// its next formats end, which label changes it refuses, and a log of every
// format asked of it. Starts from the world's FormatterSpec; tests change it
// at any time through World::formatterPlan(). Thread-safe.
//
//   world.formatterPlan().failNext(3);        // three formats report failure
//   world.formatterPlan().setNeverDone(true); // no completion is reported
//   world.formatterPlan().failLabels(FormatterSpec::kAlways);
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/sim/formatter_spec.h"
#include "platform/system_formatter.h"

namespace sim {

enum class FormatOutcome { Formatted, ReportsFailure, NeverDone, Refused };

struct FormatCall {
    platform::FormatRequest request;
    std::uint64_t atMs = 0;  // the world's clock
    FormatOutcome outcome = FormatOutcome::Formatted;
};

class FormatterPlan {
  public:
    explicit FormatterPlan(const FormatterSpec& spec) : spec_(spec) {}

    void setAvailable(bool available);
    void failNext(std::uint32_t formats);  // FormatterSpec::kAlways: every one
    void setNeverDone(bool neverDone);
    void failLabels(std::uint32_t changes);

    bool available() const;
    // How the next format ends (before any refusal of the volume), counting
    // down the failures.
    FormatOutcome takeFormat();
    // True when this label change is refused, counting down the failures.
    bool takeLabelRefusal();

    void record(FormatCall call);
    std::vector<FormatCall> calls() const;
    std::uint32_t labelChanges() const;

  private:
    static bool TakeOne(std::uint32_t& count);

    mutable std::mutex mutex_;
    FormatterSpec spec_;
    std::vector<FormatCall> calls_;
    std::uint32_t labelChanges_ = 0;
};

}  // namespace sim
