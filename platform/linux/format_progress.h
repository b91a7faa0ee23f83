#pragma once
// The progress the mkfs tools print, as the percent the station shows.
// mkntfs counts "Initializing device with zeroes:  42%" through a full
// format (overwriting the count with backspaces); other tools print
// "NN.NN percent". Quick formats print no count at all.
#include <cstdint>
#include <optional>
#include <string_view>

namespace linuxbackend {

inline constexpr std::uint32_t kFormatFinishedPercent = 100;

// The last percentage a line shows ("42%", " 42.50 percent"), in whole
// percent and at most 100; nullopt when it shows none.
std::optional<std::uint32_t> PercentIn(std::string_view line);

// Progress as the station sees it: it only moves forward and stops at 100.
class FormatProgress {
  public:
    // The percent to report when this line moves progress on; nullopt when
    // it shows none, or no more than was reported already.
    std::optional<std::uint32_t> advance(std::string_view line);
    // 100 when the tool has finished and that was not reported yet.
    std::optional<std::uint32_t> finish();

  private:
    std::optional<std::uint32_t> moveTo(std::uint32_t percent);

    std::optional<std::uint32_t> reported_;
};

}  // namespace linuxbackend
