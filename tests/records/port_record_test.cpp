/*
 * Checks the table of port records and how threads share it. Station ports 1 to 20 map to indexes
 * 0 to 19. Writers change a record inside a callback given to Update, readers get copies from
 * Snapshot or SnapshotAll, and TakeYieldResult hands out a finished result and resets it to 0. The
 * last two tests run real threads against one table, so they depend on each of these calls being
 * one undivided step.
 */
#include "records/port_record.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "records/fixed_text.h"

namespace records {
namespace {

// The range has to be checked before 1 is subtracted, since INT_MIN - 1 overflows a signed
// integer.
TEST(PortNumbers, OnlyStationPorts1To20HaveARecord) {
    struct Case {
        std::int32_t stationPort;
        std::optional<std::int32_t> index;
    };
    const Case cases[] = {
        {INT_MIN, std::nullopt}, {-1, std::nullopt},      {0, std::nullopt}, {1, 0}, {20, 19},
        {21, std::nullopt},      {INT_MAX, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PortIndexOfStationPort(c.stationPort), c.index) << c.stationPort;
    }
}

// A bad index shows differently in each call: Update returns false without running the callback,
// Snapshot is empty, and TakeYieldResult gives 0, the same as a port with nothing to count.
TEST(PortRecordTable, RefusesAnIndexOutside0To19) {
    auto table = std::make_unique<PortRecordTable>();
    for (std::int32_t index : {INT_MIN, -1, 20, INT_MAX}) {
        bool ran = false;
        EXPECT_FALSE(table->Update(index, [&](PortRecord&) { ran = true; })) << index;
        EXPECT_FALSE(ran);
        EXPECT_FALSE(table->Snapshot(index).has_value()) << index;
        EXPECT_EQ(table->TakeYieldResult(index), 0) << index;
    }
    // The highest valid index must still work, which catches a bound that is one too low.
    EXPECT_TRUE(table->Update(19, [](PortRecord& r) { r.stationPort = 20; }));
    EXPECT_EQ(table->Snapshot(19)->stationPort, 20);
}

TEST(PortRecordTable, ClearAllStartsTheNextRunFromZero) {
    auto table = std::make_unique<PortRecordTable>();
    table->Update(4, [](PortRecord& r) {
        r.inUse = r.isBridge = 1;
        r.rwState = StepState::Unmatched;
        r.verifyMask = kVerifyVidPid | kVerifyDriveFirmware;
        r.result = -1;
        r.yieldResult = -1;
        CopyText(r.devicePath, "\\\\?\\usbstor#disk");
    });
    // A yieldResult of -1 that survived this call would be counted as a failure of the next run.
    table->ClearAll();
    const PortRecord record = *table->Snapshot(4);
    EXPECT_EQ(record.inUse, 0);
    EXPECT_EQ(record.isBridge, 0);
    EXPECT_EQ(record.rwState, StepState::NotRun);
    EXPECT_EQ(record.verifyMask, 0u);
    EXPECT_EQ(record.result, 0);
    EXPECT_EQ(record.yieldResult, 0);
    EXPECT_EQ(FieldText(record.devicePath), "");
}

// The two texts differ for states without an outcome: 2 shows "Running" in the list but "----" in
// the log. A number outside -1 to 4 gives an empty text in both, including INT_MIN, so the lookup
// must not index with an unchecked value.
TEST(StepStateTexts, ListAndLogTextsOfEveryStateAndNoneOutside) {
    struct Case {
        std::int32_t state;
        std::string_view list;
        std::string_view log;
    };
    const Case cases[] = {
        {-1, "Fail", "Fail"},   {0, "", "----"},    {1, "Pass", "Pass"},
        {2, "Running", "----"}, {3, "N/A", "----"}, {4, "Unmatched", "Unmatched"},
        {-2, "", ""},           {5, "", ""},        {INT_MIN, "", ""},
    };
    for (const Case& c : cases) {
        const auto state = static_cast<StepState>(c.state);
        EXPECT_EQ(StepStateListText(state), c.list) << c.state;
        EXPECT_EQ(StepStateLogText(state), c.log) << c.state;
    }
}

// A worker rewrites its record's texts while the window takes snapshots:
// every snapshot shows one whole write, never a mix of two.
TEST(PortRecordTable, SnapshotsNeverShowAHalfWrittenRecord) {
    auto table = std::make_unique<PortRecordTable>();
    constexpr int kWrites = 2000;
    std::atomic<bool> done{false};

    std::thread worker([&] {
        for (int i = 0; i < kWrites; ++i) {
            // One letter marks everything a single write stores, so two letters in one snapshot
            // reveal a mix of two writes.
            const char letter = static_cast<char>('a' + i % 26);
            table->Update(7, [&](PortRecord& r) {
                CopyText(r.devicePath, std::string(sizeof r.devicePath - 1, letter));
                CopyText(r.deviceInstanceId, std::string(sizeof r.deviceInstanceId - 1, letter));
                // The length changes too and can be worked out from progress. Write 30 uses 'e',
                // because 30 % 26 is 4, and a version of 13 characters, because 30 % 17 is 13. The
                // field must hold 16 characters and a NUL, or the length check below would fail.
                CopyText(r.firmwareVersion, std::string(i % 17, letter));
                // The letter's code is stored as a number. It is not 0 for any letter, so 0 can
                // mean a record that has not been written.
                r.capacityMB = letter;
                r.progress = i;
            });
        }
        done = true;
    });

    int snapshots = 0;
    // The second condition forces at least one snapshot even if the worker is done before this
    // thread gets here.
    while (!done || snapshots == 0) {
        const PortRecord record = table->SnapshotAll()[7];
        ++snapshots;
        if (record.capacityMB == 0) {
            continue;  // nothing written yet
        }
        const std::string expected(1, static_cast<char>(record.capacityMB));
        const std::string_view path = FieldText(record.devicePath);
        ASSERT_EQ(path.size(), sizeof record.devicePath - 1);
        ASSERT_EQ(path.find_first_not_of(expected), std::string_view::npos);
        ASSERT_EQ(FieldText(record.deviceInstanceId).find_first_not_of(expected),
                  std::string_view::npos);
        // The letter check alone would accept a version cut short or left empty, so its length is
        // compared with the one this progress value implies.
        ASSERT_EQ(FieldText(record.firmwareVersion).size(),
                  static_cast<std::size_t>(record.progress % 17));
    }
    worker.join();
    // After the join the last write must be in place: progress ends at 1999.
    EXPECT_EQ(table->Snapshot(7)->progress, kWrites - 1);
}

// Twenty workers finish run after run while several threads count yields:
// every finished port is counted once, none twice and none lost.
TEST(PortRecordTable, EachFinishedPortIsCountedExactlyOnce) {
    auto table = std::make_unique<PortRecordTable>();
    constexpr int kRunsPerPort = 50;
    std::atomic<int> finished{0};
    std::atomic<int> finishedPasses{0};
    std::atomic<int> workersLeft{kStationPortCount};
    std::atomic<int> counted{0};
    std::atomic<int> countedPasses{0};

    // A worker finishes its next run only once its last result is counted.
    // Counters run until every worker is done, so a lost count cannot hang
    // the test: the lost value reads as 0 and the worker goes on.
    auto waitUntilCounted = [&](std::int32_t port) {
        // A record holds one result at a time. Finishing another run before the last result was
        // taken would overwrite it, and that port would be counted once too few.
        while (table->Snapshot(port)->yieldResult != 0) {
            std::this_thread::yield();
        }
    };
    std::vector<std::thread> workers;
    for (std::int32_t port = 0; port < kStationPortCount; ++port) {
        workers.emplace_back([&, port] {
            for (int run = 0; run < kRunsPerPort; ++run) {
                waitUntilCounted(port);
                // Every third run fails, shifted by port: port 0 fails in runs 0, 3, 6 and so on,
                // port 1 in runs 2, 5, 8. Passes and failures mix, so the count of passes also
                // shows whether the right value was taken.
                const std::int32_t result = (run + port) % 3 == 0 ? -1 : 1;
                // All three fields change in one Update, so a counting thread cannot take the
                // result of a record that is only partly finished.
                table->Update(port, [&](PortRecord& r) {
                    r.progress = 100;
                    r.result = result;
                    r.yieldResult = result;
                });
                // A counter may already have taken the result by now, so counted can run ahead of
                // finished for a moment. The two are compared only after all threads have ended.
                ++finished;
                finishedPasses += result == 1 ? 1 : 0;
            }
            // Lowered after the last Update, so once it reads 0 every result is in the table and
            // the final count finds what is left.
            --workersLeft;
        });
    }
    auto countAll = [&] {
        for (std::int32_t port = 0; port < kStationPortCount; ++port) {
            // Reading and resetting must be one step. If two of the three counters could both read
            // 1 before either reset it, the port would be counted twice.
            const std::int32_t result = table->TakeYieldResult(port);
            if (result != 0) {
                ++counted;
                countedPasses += result == 1 ? 1 : 0;
            }
        }
    };
    std::vector<std::thread> counters;
    for (int c = 0; c < 3; ++c) {
        counters.emplace_back([&] {
            while (workersLeft > 0) {
                countAll();
                std::this_thread::yield();
            }
        });
    }
    // Workers wait for their results to be taken, so the counters must still be running here. The
    // counters end by themselves once workersLeft is 0.
    for (auto& thread : workers) {
        thread.join();
    }
    for (auto& thread : counters) {
        thread.join();
    }
    countAll();  // what the last workers left after the counters stopped

    // 20 ports with 50 runs each make 1000 finished runs.
    EXPECT_EQ(finished, kStationPortCount * kRunsPerPort);
    EXPECT_EQ(counted, finished);
    EXPECT_EQ(countedPasses, finishedPasses);
}

}  // namespace
}  // namespace records
