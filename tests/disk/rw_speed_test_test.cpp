/*
 * Runs disk::RunRwSpeedTest on a simulated volume and checks its result, the two speeds, the texts
 * it reports and whether the test file is left behind. A test describes the transfers in a
 * sim::VolumeFilePlan, with rates, corrupt offsets, early stops, refused opens or a hook after
 * each close, and Run hands the plan to the world before the call. A run writes the file, reads it
 * back, removes it and then flushes the cache. The pattern comes from the process-wide
 * RwPatternBuffers, which must be filled before a run and reset after the test.
 */
#include "disk/rw_speed_test.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "disk/rw_pattern_file.h"
#include "tests/disk/volume_world.h"

namespace {

using disk_test::VolumeWorld;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr std::uint64_t kMiB = 1024 * 1024;

class RwSpeedTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (std::size_t i = 0; i < disk::kRwPatternBytes; ++i) {
            // The i / 256 term shifts each row of 256 bytes against the one before: byte 0 is 0,
            // while byte 256 is 1792 + 1 = 1793, cut to 1. Data taken from the wrong row therefore
            // does not match.
            disk::RwPatternBuffers.bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
        }
        disk::RwPatternBuffers.storedBytes = disk::kRwPatternBytes;
        disk::RwPatternBuffers.loaded = true;
    }
    void TearDown() override { disk::ResetRwPattern(); }

    // Runs the test on E: with the plan; the written file's size is kept.
    int Run(std::int32_t sizeMB, sim::VolumeFilePlan plan = {}) {
        // The caller's hook is saved first and called from the new one, so reading the size does
        // not displace it.
        auto keep = plan.afterClose;
        plan.afterClose = [this, keep](const std::filesystem::path& file,
                                       platform::UncachedOpen how) {
            // Only the close after writing counts, while the file still has its full size. With an
            // error code, file_size does not throw if the file is gone.
            if (how == platform::UncachedOpen::CreateNew) {
                std::error_code error;
                writtenBytes = std::filesystem::file_size(file, error);
            }
            if (keep) {
                keep(file, how);
            }
        };
        world.files().setPlan(plan);
        return disk::RunRwSpeedTest(VolumeWorld::kLetter, readSpeed, writeSpeed, sizeMB);
    }
    bool TestFileLeft() { return std::filesystem::exists(testFile()); }
    std::filesystem::path testFile() { return world.volumeFolder() / "targetTestFile.mas"; }
    // Counts the logged commands whose CDB equals these twelve bytes in full. The log is not
    // cleared between runs, so the number adds up over a test.
    std::size_t Flushes() {
        std::size_t count = 0;
        for (const auto& record : world.bridge().commandLog()) {
            count += record.cdbBytes() ==
                     std::vector<std::uint8_t>{0xA1, 0x06, 0x0E, 0, 0, 0, 0, 0, 0xA0, 0xEA, 0, 0};
        }
        return count;
    }

    VolumeWorld world;
    // Both speeds start at -1, so a 0 after a refused or failed run shows that the run itself set
    // it.
    float readSpeed = -1.0f;
    float writeSpeed = -1.0f;
    // Stays empty until a created file has been closed, which is how the refusal tests see that no
    // file was made.
    std::optional<std::uint64_t> writtenBytes;
};

TEST_F(RwSpeedTest, MovesWholeBlocksAndRemovesTheFile) {
    struct Case {
        std::int32_t sizeMB;
        std::uint64_t bytes;
    };
    // Sizes are rounded up to whole blocks of 32 MiB: 40 needs two blocks, hence 64 MiB, while 1
    // and 2 both take one.
    for (const Case& c : {Case{2, 32 * kMiB}, Case{40, 64 * kMiB}, Case{1, 32 * kMiB}}) {
        SCOPED_TRACE(c.sizeMB);
        EXPECT_EQ(Run(c.sizeMB), 1);
        EXPECT_EQ(writtenBytes, c.bytes);
        EXPECT_FALSE(TestFileLeft());
        EXPECT_GT(readSpeed, 0.0f);
        EXPECT_GT(writeSpeed, 0.0f);
    }
    EXPECT_EQ(Flushes(), 3u);  // one cache flush on \\.\E: after each removal
    EXPECT_THAT(world.newTexts(), IsEmpty());
}

TEST_F(RwSpeedTest, SpeedsAreMiBPerSecondOfTheTransfersAlone) {
    sim::VolumeFilePlan plan;
    plan.writeMiBPerSecond = 128;  // 256 MiB: 2.0 s
    plan.readMiBPerSecond = 64;    // 4.0 s
    // 256 is exactly eight blocks, so nothing is rounded up and 256 MiB in 2.0 s gives 128.
    EXPECT_EQ(Run(256, plan), 1);
    EXPECT_FLOAT_EQ(writeSpeed, 128.0f);
    EXPECT_FLOAT_EQ(readSpeed, 64.0f);
}

TEST_F(RwSpeedTest, ATimeTooShortToMeasureCountsAsOneTick) {
    EXPECT_EQ(Run(2), 1);  // the virtual clock stands still: 0 ticks each way
    // Dividing by 0 ticks would give infinity; counting at least one tick keeps the speed finite.
    EXPECT_TRUE(std::isfinite(writeSpeed));
    EXPECT_FLOAT_EQ(writeSpeed, 32.0f * 1e6f);  // 32 MiB in one microsecond
    EXPECT_FLOAT_EQ(readSpeed, 32.0f * 1e6f);
}

TEST_F(RwSpeedTest, CorruptionAnywhereInTheReadBackFails) {
    // The first byte, past the first 64 KB of a block, the last byte of the
    // first block, inside the second block, the very last byte.
    for (const std::uint64_t offset : std::vector<std::uint64_t>{0, 65536 + 17, 32 * kMiB - 1,
                                                                 32 * kMiB + 5000, 64 * kMiB - 1}) {
        SCOPED_TRACE(offset);
        sim::VolumeFilePlan plan;
        plan.corruptReadAt = {offset};
        // 64 MB makes two blocks, so the largest offset above is the last byte of the file.
        EXPECT_EQ(Run(64, plan), 0);
        EXPECT_FALSE(TestFileLeft());
    }
    EXPECT_THAT(world.newTexts(), IsEmpty());
}

TEST_F(RwSpeedTest, AShortTransferFailsAndTheFileIsStillRemoved) {
    struct Case {
        const char* what;
        std::optional<std::uint64_t> writeStopsAt;
        std::optional<std::uint64_t> readStopsAt;
        // True where the write had finished before the transfer broke off: its speed is then still
        // reported, while the read speed is 0 in each case.
        bool writeSpeedKept;
    };
    // The stops are byte offsets in the file: 32 MiB + 4096 lets the first block through and ends
    // the second after 4096 bytes, and 64 MiB - 4096 leaves the last read 4096 bytes short.
    for (const Case& c : {Case{"no byte written", 0, std::nullopt, false},
                          Case{"second block short", 32 * kMiB + 4096, std::nullopt, false},
                          Case{"no byte read", std::nullopt, 0, true},
                          Case{"last read short", std::nullopt, 64 * kMiB - 4096, true}}) {
        SCOPED_TRACE(c.what);
        sim::VolumeFilePlan plan;
        plan.writeStopsAt = c.writeStopsAt;
        plan.readStopsAt = c.readStopsAt;
        EXPECT_EQ(Run(64, plan), 0);
        EXPECT_EQ(readSpeed, 0.0f);
        EXPECT_EQ(writeSpeed > 0.0f, c.writeSpeedKept);
        EXPECT_FALSE(TestFileLeft());
    }
    EXPECT_THAT(world.newTexts(), IsEmpty());
}

TEST(RwSpeedTestOnAFullVolume, FailsWithoutLeavingTheFile) {
    // Shifting by 11 turns MiB into sectors of 512 bytes, 98,304 here. The first 32 MiB block fits
    // and the second does not.
    VolumeWorld world(std::uint64_t{48} << 11);  // a volume of less than 48 MiB
    // Only the count is set, as the pattern's content does not matter here. With a count of 0 the
    // run would be refused before it reached the volume.
    disk::RwPatternBuffers.storedBytes = disk::kRwPatternBytes;
    float read = -1.0f;
    float write = -1.0f;
    EXPECT_EQ(disk::RunRwSpeedTest('E', read, write, 64), 0);
    EXPECT_EQ(write, 0.0f);
    EXPECT_EQ(read, 0.0f);
    EXPECT_FALSE(std::filesystem::exists(world.volumeFolder() / "targetTestFile.mas"));
    disk::ResetRwPattern();
}

TEST_F(RwSpeedTest, RefusesSizesOutsideOneTo2016MBWithoutTouchingTheVolume) {
    // 63 blocks of 32 MiB make 2016, so 2017 is the first size too large. INT_MAX would overflow
    // if it were rounded up to whole blocks before the range check.
    for (const std::int32_t sizeMB : {0, -1, 2017, INT_MAX, INT_MIN}) {
        SCOPED_TRACE(sizeMB);
        EXPECT_EQ(Run(sizeMB), 0);
        EXPECT_EQ(writtenBytes, std::nullopt);
        EXPECT_EQ(readSpeed, 0.0f);
        EXPECT_EQ(writeSpeed, 0.0f);
        EXPECT_THAT(world.newTexts(), ElementsAre(disk::kRwSizeRefusedText));
    }
}

TEST_F(RwSpeedTest, RefusesAPatternThatWasNeverLoaded) {
    disk::ResetRwPattern();
    EXPECT_EQ(Run(2), 0);
    EXPECT_EQ(writtenBytes, std::nullopt);
    EXPECT_THAT(world.newTexts(), ElementsAre(disk::kRwPatternMissingText));
}

TEST_F(RwSpeedTest, OpenFailuresShowTheirMessage) {
    sim::VolumeFilePlan plan;
    plan.refuseCreate = true;
    EXPECT_EQ(Run(2, plan), 0);
    EXPECT_THAT(world.newTexts(), ElementsAre(" Create write target file fail"));

    // Starts again from an empty plan; with refuseCreate still set, the run would end before it
    // opened the file for reading.
    plan = {};
    plan.refuseRead = true;
    EXPECT_EQ(Run(2, plan), 0);
    EXPECT_EQ(readSpeed, 0.0f);
    // The write went through, yet its speed is 0 as well, unlike after a short read.
    EXPECT_EQ(writeSpeed, 0.0f);
    EXPECT_THAT(world.newTexts(), ElementsAre(" Create read target file fail"));
    EXPECT_TRUE(TestFileLeft());  // until the next test removes it

    EXPECT_EQ(Run(2), 1);
    EXPECT_FALSE(TestFileLeft());
    EXPECT_THAT(world.newTexts(), IsEmpty());
}

TEST_F(RwSpeedTest, AVolumeWithoutFilesCannotTakeTheTestFile) {
    // The world has no volume Q:, so the create fails with the same text as a refused one.
    EXPECT_EQ(disk::RunRwSpeedTest('Q', readSpeed, writeSpeed, 2), 0);
    EXPECT_THAT(world.newTexts(), ElementsAre(" Create write target file fail"));
}

TEST_F(RwSpeedTest, AFileThatDisappearsIsToldButPasses) {
    sim::VolumeFilePlan plan;
    // Acts once the read back is closed and before the run removes the file, so the run finds
    // nothing to delete.
    plan.afterClose = [](const std::filesystem::path& file, platform::UncachedOpen how) {
        if (how == platform::UncachedOpen::ReadExisting) {
            std::filesystem::remove(file);
        }
    };
    EXPECT_EQ(Run(2, plan), 1);
    EXPECT_THAT(world.newTexts(), ElementsAre("R/W test file disappear\n"));
    // The flush belongs to a removal by the run itself; none took place.
    EXPECT_EQ(Flushes(), 0u);
}

TEST_F(RwSpeedTest, AFileThatCannotBeRemovedFails) {
    // Something else takes the name: a folder with a file in it.
    sim::VolumeFilePlan plan;
    plan.afterClose = [](const std::filesystem::path& file, platform::UncachedOpen how) {
        if (how == platform::UncachedOpen::ReadExisting) {
            std::filesystem::remove(file);
            // WriteFile makes the folders it needs, so the test file's name becomes a folder with
            // content, which a plain remove cannot delete.
            disk_test::WriteFile(file / "held", "x");
        }
    };
    EXPECT_EQ(Run(2, plan), 0);
    EXPECT_GT(readSpeed, 0.0f);  // the speeds are still reported
    EXPECT_THAT(world.newTexts(), ElementsAre("Delete the RW temp file fail\n"));
    EXPECT_EQ(Flushes(), 2u);  // removed and flushed twice
}

TEST(RwSpeedTestOnSeveralPorts, RunsOnEveryVolumeAtOnce) {
    VolumeWorld world(VolumeWorld::kDefaultSectors, "EFGH");
    // The four runs share this one pattern, so it is set before the threads start and reset only
    // after they have been joined.
    disk::RwPatternBuffers.storedBytes = disk::kRwPatternBytes;
    // Each thread writes its own element, which needs no lock with int; vector<bool> would pack
    // neighbouring flags into one byte. A value of -1 means that no result was stored.
    std::vector<int> passed(4, -1);
    std::vector<std::thread> ports;
    for (std::size_t i = 0; i < passed.size(); ++i) {
        // i is captured by value because the loop changes it while the threads run.
        ports.emplace_back([&passed, i] {
            float read = 0.0f;
            float write = 0.0f;
            passed[i] = disk::RunRwSpeedTest(static_cast<char>('E' + i), read, write, 40);
        });
    }
    for (auto& port : ports) {
        port.join();
    }
    EXPECT_THAT(passed, ::testing::Each(1));
    EXPECT_THAT(world.newTexts(), IsEmpty());
    disk::ResetRwPattern();
}

}  // namespace
