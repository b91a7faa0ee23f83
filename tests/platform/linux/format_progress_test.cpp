// Reading the mkfs tools' progress counts from the lines they print.
#include "platform/linux/format_progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace linuxbackend {
namespace {

TEST(PercentIn, ReadsTheCountsTheToolsPrint) {
    struct Case {
        std::string line;
        std::optional<std::uint32_t> percent;
    };
    const Case cases[] = {
        // mkntfs through a full format, split at its backspaces
        {"Initializing device with zeroes:   0%", 0},
        {"Initializing device with zeroes:  42%", 42},
        {" 43%", 43},
        {"100% - Done.", 100},
        // the same count when it arrives unsplit: the last one stands
        {"Initializing device with zeroes:   0%\b\b\b\b  1%\b\b\b\b  2%", 2},
        // "NN.NN percent" counters
        {"Formatting:  12.75 percent", 12},
        {"99.99 percent completed", 99},
        {"7 percent", 7},
        {"12 %", 12},
        // a count past the end is the end
        {"150%", 100},
        // lines that carry no count
        {"exfatprogs version : 1.2.0", std::nullopt},
        {"Creating exFAT filesystem(/dev/sdb1, cluster size=4096)", std::nullopt},
        {"Cluster size has been automatically set to 4096 bytes.", std::nullopt},
        {"Creating NTFS volume structures.", std::nullopt},
        {"mkntfs completed successfully. Have a nice day.", std::nullopt},
        {"", std::nullopt},
        {"%", std::nullopt},
        {"abc%", std::nullopt},
        {".5%", std::nullopt},
        {"1234%", std::nullopt},
        {"percent", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PercentIn(c.line), c.percent) << c.line;
    }
}

std::vector<std::uint32_t> Reported(FormatProgress& progress,
                                    const std::vector<std::string>& lines) {
    std::vector<std::uint32_t> reported;
    for (const auto& line : lines) {
        if (const auto percent = progress.advance(line)) {
            reported.push_back(*percent);
        }
    }
    return reported;
}

TEST(FormatProgress, MovesOnlyForwardAndStopsAtTheEnd) {
    FormatProgress progress;
    const std::vector<std::string> lines = {
        "Cluster size has been automatically set to 4096 bytes.",
        "Initializing device with zeroes:   0%",
        "  0%",
        "  5%",
        "  3%",
        " 40%",
        "150%",
        "100% - Done.",
        "Creating NTFS volume structures.",
    };
    EXPECT_EQ(Reported(progress, lines), (std::vector<std::uint32_t>{0, 5, 40, 100}));
    EXPECT_EQ(progress.finish(), std::nullopt);
}

// A quick format prints no count: the end still reads 100 once.
TEST(FormatProgress, FinishReportsTheEndOnce) {
    FormatProgress progress;
    EXPECT_EQ(Reported(progress, {" 30%"}), (std::vector<std::uint32_t>{30}));
    EXPECT_EQ(progress.finish(), 100u);
    EXPECT_EQ(progress.finish(), std::nullopt);
    EXPECT_EQ(progress.advance("100%"), std::nullopt);
}

}  // namespace
}  // namespace linuxbackend
