// The production run on simulated bridges: twenty ports end to end, one
// port failing in each step, the serial numbers, the firmware file and its
// clone mark, the software image path, the configuration-memory image the
// run programs, and what the START handler refuses.
#include "station/production_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "disk/rw_pattern_file.h"
#include "disk/volume_paths.h"
#include "platform/sim/sim_faults.h"
#include "records/fixed_text.h"
#include "records/production_settings.h"
#include "records/run_locks.h"
#include "station/firmware_image.h"
#include "station/run_eeprom_image.h"
#include "station/settings_file.h"
#include "station/software_image_path.h"
#include "station/station_paths.h"
#include "station/yield_counter_file.h"
#include "tests/station/run_station.h"

namespace {

namespace fs = std::filesystem;
using records::FieldText;
using records::PortRecord;
using records::StepState;
using run_test::BridgeName;
using run_test::Bridges;
using run_test::PatternText;
using run_test::RecordingRunHost;
using run_test::RunStation;
using station::RunOutcome;

// Single letters keep the expected rows of the fault table readable as columns.
constexpr StepState F = StepState::Fail;
constexpr StepState P = StepState::Pass;
constexpr StepState N = StepState::NotApplicable;

// What a port's record shows of the steps the worker runs.
struct Steps {
    // The order matters, since rows are filled by position: six states in the order the steps run,
    // then the result.
    StepState verify, partition, format, rw, swCopy, folderCompare;
    std::int32_t result;

    // Takes the record by reference and copies only the compared fields, so a comparison works on
    // one fixed set of values.
    static Steps Of(const PortRecord& r) {
        return {r.verifyState, r.partitionState,     r.formatState, r.rwState,
                r.swCopyState, r.folderCompareState, r.result};
    }
    bool operator==(const Steps&) const = default;
};

// GoogleTest finds this by its name and argument type and prints a readable row when a comparison
// fails. The states are cast because a scoped enum has no stream output of its own.
void PrintTo(const Steps& s, std::ostream* out) {
    const auto n = [](StepState state) { return static_cast<int>(state); };
    *out << "{verify " << n(s.verify) << " part " << n(s.partition) << " fmt " << n(s.format)
         << " rw " << n(s.rw) << " copy " << n(s.swCopy) << " cmp " << n(s.folderCompare)
         << " result " << s.result << "}";
}

// Result 1 means the port passed; a failed port has -1 and one that got no worker keeps 0.
const Steps kAllPassed = {P, P, P, P, P, P, 1};

// The yield counter file as the run left it on disk.
std::string YieldFileText() {
    // Binary mode keeps the carriage returns that the tests compare. A file that cannot be opened
    // yields an empty string, which then fails the comparison.
    std::ifstream in(station::YieldCounterPath(), std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// The size is tested first because the subtraction is unsigned and would wrap for a text shorter
// than the tail.
bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// ---------------------------------------------------------------------------
// Twenty ports end to end.

TEST(ProductionRunTest, TwentyPortsRunEveryStepAndPass) {
    RunStation world(Bridges(20));

    EXPECT_EQ(world.Execute(), RunOutcome::Finished);

    EXPECT_EQ(world.run().recognisedCount(), 20);
    for (int n = 1; n <= 20; ++n) {
        const std::int32_t port = RunStation::PortOf(n);
        // Port numbers count from 1 and record indexes from 0. The other tests index records with
        // n - 1 directly, so this mapping is checked here first.
        ASSERT_EQ(port, n - 1) << BridgeName(n);
        EXPECT_EQ(Steps::Of(RunStation::Record(port)), kAllPassed) << BridgeName(n);
        EXPECT_EQ(world.host().nodeImage(port), 1);
        ASSERT_NE(world.run().jobSettings(port), nullptr);
    }
    EXPECT_EQ(records::ActivePortCount.load(), 20);
    EXPECT_EQ(records::FormatRetryCount.load(), 100);
    EXPECT_EQ(world.messages(), std::vector<std::string>{});
    EXPECT_EQ(world.host().yieldTotal(), 20);
    EXPECT_EQ(world.host().yieldPassed(), 20);
    const auto lines = world.LogLines();
    ASSERT_EQ(lines.size(), 20u);
    // The padding depends on the digits of i + 1: index 8 gives 000009 and index 9 gives 000010.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Numbered from the yield counter the window counted the run into.
        EXPECT_EQ(lines[i].substr(0, 7), (i < 9 ? "00000" : "0000") + std::to_string(i + 1) + "\t");
        EXPECT_TRUE(EndsWith(lines[i], "\tPass")) << lines[i];
    }
    EXPECT_TRUE(world.run().allPassed());
    // Worker threads may only post; a call to the window's other functions from one of them would
    // be counted here.
    EXPECT_EQ(world.host().offThreadCalls(), 0);
    // The window's part, in order; the posts and event passes between them.
    const std::vector<std::string> expected = {
        "panels off",     "hide label", "collect",    "progress 0", "wait on",    "wait off",
        "serials  /  / ", "collect",    "label Pass", "panels on",  "focus start"};
    // Eight posts from each of twenty ports make 160. A step that posted twice, or not at all,
    // would change the sum even with all states right.
    EXPECT_EQ(world.host().events(), expected);
    // Start, verification, five steps and the end, from every port.
    EXPECT_EQ(world.host().posts(), 20 * 8);
}

TEST(ProductionRunTest, TheSoftwareImageIsPreparedAndCountedOnce) {
    RunStation world(Bridges(1));
    // The path is set in the window's control, as an operator would type it. The run takes the
    // folder from it and puts the prepared form into its own settings.
    world.controls().swImgPathText = (world.folder() / "image" / "*.*").string();

    EXPECT_EQ(world.Execute(), RunOutcome::Finished);

    // The folder part, with the pattern back on it.
    const auto& s = world.run().settings();
    EXPECT_EQ(FieldText(s.SwImgPath), (world.folder() / "image").string() + "/*.*");
    // The counts are read from the run's settings after preparation; a second count added on top
    // would show up as 2 and 6.
    EXPECT_EQ(s.expectedFolderCount, 1);
    EXPECT_EQ(s.expectedFileCount, 3);
    EXPECT_EQ(Steps::Of(RunStation::Record(0)), kAllPassed);
}

// ---------------------------------------------------------------------------
// One port of twenty fails in one step.

// When the trigger first holds for the chosen port, the fault is planted in
// its bridge. The hook runs on every posting thread under one lock, and the
// chosen port's own posting passes through it right after the state it
// waits for is set, so the fault is in place before that port goes on.
struct StepFault {
    std::string step;
    // Looks at the chosen port's record and tells whether the moment for the fault has come.
    std::function<bool(const PortRecord&)> trigger;
    std::function<void(sim::SimBridge&)> plant;
    // What the chosen port's record must show when the run has ended.
    Steps end;
};
void PrintTo(const StepFault& fault, std::ostream* out) {
    *out << fault.step;
}

// Holds at the first post of a port: its progress is already 5 and verification has not set a
// state. A fault planted here is in place for the first identity query.
bool AtStart(const PortRecord& r) {
    return r.progress == 5 && r.verifyState == StepState::NotRun;
}
void Vanish(sim::SimBridge& bridge) {
    bridge.vanish();
}
// 0x12 is the SCSI INQUIRY command. The bridge stays connected but answers each one with a check
// condition, so the identity cannot be read, unlike with Vanish, where the whole device is gone.
void InquiryFails(sim::SimBridge& bridge) {
    bridge.faults().add(sim::FaultRule::On(0x12).always().checkCondition());
}
// Matches the gap between two steps: the first has passed and the following one has not started.
// The member pointers are template arguments, so each pair gives a plain function that fits the
// trigger field.
template <StepState PortRecord::*Done, StepState PortRecord::*Next>
bool After(const PortRecord& r) {
    return r.*Done == StepState::Pass && r.*Next == StepState::NotRun;
}

// After a failure, partition, format and read/write steps that were not reached end as not
// applicable, while copy and compare end as failed. A device lost before the format step therefore
// gives P, P, F, N, F, F and the result -1.
const StepFault kStepFaults[] = {
    {"IdentityInquiryFails", AtStart, InquiryFails, {F, N, N, N, F, F, -1}},
    {"VanishesBeforePartition",
     After<&PortRecord::verifyState, &PortRecord::partitionState>,
     Vanish,
     {P, F, N, N, F, F, -1}},
    {"VanishesBeforeFormat",
     After<&PortRecord::partitionState, &PortRecord::formatState>,
     Vanish,
     {P, P, F, N, F, F, -1}},
    {"VanishesBeforeRwTest",
     After<&PortRecord::formatState, &PortRecord::rwState>,
     Vanish,
     {P, P, P, F, F, F, -1}},
    {"VanishesBeforeCopy",
     After<&PortRecord::rwState, &PortRecord::swCopyState>,
     Vanish,
     {P, P, P, P, F, F, -1}},
    {"VanishesBeforeCompare",
     After<&PortRecord::swCopyState, &PortRecord::folderCompareState>,
     Vanish,
     {P, P, P, P, P, F, -1}},
};

class StepFaultTest : public testing::TestWithParam<StepFault> {};

TEST_P(StepFaultTest, ThePortFailsAndTheOtherNineteenPass) {
    // Port 7 has record index 6 and log line index 6, hence the kFaulty - 1 below. A port in the
    // middle leaves neighbours on both sides that must not be affected.
    constexpr int kFaulty = 7;  // station port 7
    RunStation world(Bridges(20));
    std::mutex hookLock;
    bool planted = false;
    // The hook captures the lock and the flag by reference, so it must not be called after this
    // test body ends. Execute returns before that.
    world.host().onPost([&] {
        std::lock_guard<std::mutex> hold(hookLock);
        // The flag is tested and set under the lock, so threads posting at the same time cannot
        // plant the fault twice.
        if (!planted && GetParam().trigger(RunStation::Record(kFaulty - 1))) {
            GetParam().plant(world.bridge(kFaulty));
            planted = true;
        }
    });

    EXPECT_EQ(world.Execute(), RunOutcome::Finished);

    // Without this, a trigger that did not match would be seen only as a wrong row for the faulty
    // port, with no hint of the cause.
    EXPECT_TRUE(planted);
    for (int n = 1; n <= 20; ++n) {
        const Steps expected = n == kFaulty ? GetParam().end : kAllPassed;
        EXPECT_EQ(Steps::Of(RunStation::Record(n - 1)), expected) << BridgeName(n);
    }
    const auto lines = world.LogLines();
    ASSERT_EQ(lines.size(), 20u);
    // The failed port still gets its line, at its usual place among the twenty.
    EXPECT_TRUE(EndsWith(lines[kFaulty - 1], "\tFail")) << lines[kFaulty - 1];
    EXPECT_EQ(world.host().yieldTotal(), 20);
    EXPECT_EQ(world.host().yieldPassed(), 19);
    EXPECT_FALSE(world.run().allPassed());
    EXPECT_TRUE(world.host().saw("label Fail"));
    EXPECT_EQ(YieldFileText(), "[TestRecord]\r\nTotalTestCount=20\r\nNumberOfPass=19\r\n");
    // A run with a failed port has still finished, so the exit status must be the one for a failed
    // batch and not the one for a run cut short.
    EXPECT_EQ(station::RunExitStatus(RunOutcome::Finished, world.run().allPassed()),
              station::kRunFailedStatus);
}

// The name generator turns the step text into part of the test name, so steps may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(EachStep, StepFaultTest, testing::ValuesIn(kStepFaults),
                         [](const auto& info) { return info.param.step; });

// The counters number the log lines: they reach the disk with each run's
// lines, not only when the program ends, so a station killed after a run
// and started again goes on from the next number.
TEST(ProductionRunTest, TheYieldCountersAreOnDiskRightAfterEachRun) {
    RunStation world(Bridges(6));
    // Leaves the configuration-memory update as the only step chosen, which keeps the run short
    // while it still counts and logs its ports.
    world.SetConfigurationOnly();
    ASSERT_EQ(world.Execute(), RunOutcome::Finished);
    EXPECT_EQ(YieldFileText(), "[TestRecord]\r\nTotalTestCount=6\r\nNumberOfPass=6\r\n");
    EXPECT_EQ(world.LogLines().back().substr(0, 7), "000006\t");

    // Killed here and started again: the window's record comes from the file.
    records::ProductionSettings restarted;
    // Only the two counters are carried over into the window's record, so the second run can go on
    // numbering only from what the file held.
    ASSERT_TRUE(station::LoadYieldCounters(restarted));
    world.settings().TotalTestCount = restarted.TotalTestCount;
    world.settings().NumberOfPass = restarted.NumberOfPass;
    ASSERT_EQ(world.Execute(), RunOutcome::Finished);
    const auto lines = world.LogLines();
    // The second run appends to the same log. With a total of 12 and six ports it starts at 12 - 6
    // + 1 = 7, so the twelve lines are numbered 1 to 12 without a gap or a repeat.
    ASSERT_EQ(lines.size(), 12u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].substr(0, 7), (i < 9 ? "00000" : "0000") + std::to_string(i + 1) + "\t");
    }
    EXPECT_EQ(YieldFileText(), "[TestRecord]\r\nTotalTestCount=12\r\nNumberOfPass=12\r\n");
}

TEST(ProductionRunTest, YieldCountersThatCannotBeSavedEndTheRunWithItsLinesLogged) {
    RunStation world(Bridges(2));
    world.SetConfigurationOnly();
    // A folder under the file's name cannot be opened for writing, and the folder inside it keeps
    // it from being empty, so a plain remove cannot clear the way either.
    fs::create_directories(station::YieldCounterPath() / "inside");  // a folder in its place

    EXPECT_EQ(world.Execute(), RunOutcome::LogFailed);

    EXPECT_EQ(world.messages(), std::vector<std::string>{"Unable to write to " +
                                                         station::YieldCounterPath().string()});
    // The lines are already in the log when saving the counters fails. The outcome is nevertheless
    // LogFailed and no pass label is shown, because the next start would number from old counters.
    EXPECT_EQ(world.LogLines().size(), 2u);
    EXPECT_FALSE(world.host().saw("label Pass"));
}

TEST(ProductionRunTest, TheExitStatusTellsAFailedBatchFromARunThatDidNotFinish) {
    const struct {
        RunOutcome outcome;
        bool allPassed;
        int status;
    } cases[] = {
        {RunOutcome::Finished, true, 0},
        {RunOutcome::Finished, false, station::kRunFailedStatus},
        {RunOutcome::NotStarted, false, station::kRunNotFinishedStatus},
        {RunOutcome::NoBridges, false, station::kRunNotFinishedStatus},
        {RunOutcome::Aborted, false, station::kRunNotFinishedStatus},
        {RunOutcome::LogFailed, true, station::kRunNotFinishedStatus},
        {RunOutcome::LogFailed, false, station::kRunNotFinishedStatus},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(station::RunExitStatus(c.outcome, c.allPassed), c.status)
            << static_cast<int>(c.outcome) << " " << c.allPassed;
    }
    EXPECT_NE(station::kRunFailedStatus, 0);
    EXPECT_NE(station::kRunFailedStatus, station::kRunNotFinishedStatus);
}

// ---------------------------------------------------------------------------
// Serial numbers.

// Standard Type 3: the serial number is String3, advanced per port.
void UseType3WithSerial(RunStation& world, const char* serial) {
    world.SetConfigurationOnly();
    world.controls().eepromTypeIndex = 2;
    records::CopyText(world.settings().String3, serial);
    world.settings().String3Inc = 1;
}

TEST(ProductionRunSerialTest, EachPortGetsTheNextSerialWithLeadingZeros) {
    RunStation world(Bridges(3));
    UseType3WithSerial(world, "12345");

    EXPECT_EQ(world.Execute(), RunOutcome::Finished);

    // The five digits typed are padded to twelve before the first port takes them, so the step
    // from port to port works on the full width.
    const char* expected[] = {"000000012345", "000000012346", "000000012347"};
    for (std::int32_t port = 0; port < 3; ++port) {
        // Each port has settings of its own, made when its serial was handed out. Later increments
        // in the run's settings must not reach them.
        const auto* job = world.run().jobSettings(port);
        ASSERT_NE(job, nullptr);
        EXPECT_EQ(FieldText(job->String3), expected[port]);
        EXPECT_EQ(FieldText(job->identitySerial), expected[port]);
        EXPECT_EQ(job->identitySerialLength, 12);
    }
    // The third shown text is String3. It already holds the next free serial, 12348, after three
    // ports took 12345 to 12347, so a following run starts with an unused one.
    EXPECT_EQ(world.host().shownSerials()[2], "000000012348");
    EXPECT_EQ(FieldText(world.run().settings().String3), "000000012348");
}

TEST(ProductionRunSerialTest, ThePortAboveTheMaximumSerialAndTheLaterOnesGetNoWorker) {
    RunStation world(Bridges(4));
    UseType3WithSerial(world, "12345");
    records::CheckMaxSn = 1;
    // The ports would get 12345, 12346, 12347 and 12348. The second equals the maximum and still
    // runs; the third is above it and stops the handing out.
    records::CopyText(world.settings().StringMaxSn, "000000012346");  // the second port's

    EXPECT_EQ(world.Execute(), RunOutcome::Finished);

    EXPECT_NE(world.run().jobSettings(0), nullptr);
    EXPECT_NE(world.run().jobSettings(1), nullptr);  // equal is not above
    EXPECT_EQ(world.run().jobSettings(2), nullptr);
    EXPECT_EQ(world.run().jobSettings(3), nullptr);
    // One message covers both refused ports, since nothing more is tried after the third.
    EXPECT_EQ(world.messages(), std::vector<std::string>{station::kSerialMaximumText});
    EXPECT_EQ(world.boxes()[0].caption, "Error");
    EXPECT_FALSE(world.boxes()[0].hasOwner);
    const PortRecord third = RunStation::Record(2);
    // The port that met the maximum is marked as failed in its configuration-memory step, although
    // no worker ran for it. The fourth was not reached and keeps result 0.
    EXPECT_EQ(third.eepromState, StepState::Fail);
    EXPECT_EQ(third.result, -1);
    EXPECT_EQ(RunStation::Record(3).result, 0);
    // Every recognised port is logged; only the two that ran are counted.
    const auto lines = world.LogLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(EndsWith(lines[2], "\tFail")) << lines[2];
    // The total counts workers, not recognised ports: 2 although four lines were logged. The batch
    // as a whole has not passed.
    EXPECT_EQ(world.host().yieldTotal(), 2);
    EXPECT_FALSE(world.run().allPassed());
}

// Twelve Fs is the highest serial there is, so it cannot be advanced. The first port may take it;
// the second must be refused, or two devices would carry the same number.
TEST(ProductionRunSerialTest, AnAllFSerialIsNotGivenOutTwice) {
    RunStation world(Bridges(2));
    UseType3WithSerial(world, "FFFFFFFFFFFF");

    world.Execute();

    ASSERT_NE(world.run().jobSettings(0), nullptr);
    EXPECT_EQ(FieldText(world.run().jobSettings(0)->String3), "FFFFFFFFFFFF");
    EXPECT_EQ(world.run().jobSettings(1), nullptr);
    EXPECT_EQ(world.messages(), std::vector<std::string>{station::kSerialMaximumText});
    // The window keeps showing the serial that was used up, since no next one exists.
    EXPECT_EQ(world.host().shownSerials()[2], "FFFFFFFFFFFF");
}

// After the first run the settings still hold the all-F serial and look the same as before it.
// That the serial is spent has to be remembered from one Execute to the next.
TEST(ProductionRunSerialTest, AnAllFSerialTheLastPortTookIsNotGivenOutByTheNextRun) {
    RunStation world(Bridges(1));
    UseType3WithSerial(world, "FFFFFFFFFFFF");
    world.Execute();
    ASSERT_NE(world.run().jobSettings(0), nullptr);
    EXPECT_TRUE(world.messages().empty());

    world.Execute();

    EXPECT_EQ(world.run().jobSettings(0), nullptr);
    EXPECT_EQ(world.messages(), std::vector<std::string>{station::kSerialMaximumText});

    // A serial the operator types in afresh is handed out again.
    records::CopyText(world.settings().String3, "000000000001");
    world.Execute();
    EXPECT_NE(world.run().jobSettings(0), nullptr);
}

// ---------------------------------------------------------------------------
// The firmware file and its clone mark.

std::string FirmwareBytes(std::size_t size, std::uint32_t firstCrc, std::uint32_t secondCrc) {
    // The fill byte differs from zero, so a word read from the wrong place does not look like
    // zeroed buffer.
    std::string bytes(size, '\x5A');
    // Writes the word with its high byte first: 0x1234 becomes 00 00 12 34. A word that would not
    // fit within the size is left out, so the helper also works for short files.
    const auto put = [&](std::size_t offset, std::uint32_t word) {
        if (offset + 4 <= bytes.size()) {
            for (int i = 0; i < 4; ++i) {
                bytes[offset + i] = static_cast<char>(word >> (24 - 8 * i));
            }
        }
    };
    put(station::kFirstBankCrcOffset, firstCrc);
    put(station::kSecondBankCrcOffset, secondCrc);
    return bytes;
}

struct FirmwareCase {
    std::string name;
    std::string bytes;
    // State of the window's clone box. It has to agree with what the two end words of the file
    // say.
    bool cloneTicked;
    std::vector<std::string> messages;  // none: the run goes on
};
void PrintTo(const FirmwareCase& c, std::ostream* out) {
    *out << c.name;
}

class FirmwareFileTest : public testing::TestWithParam<FirmwareCase> {};

// Two banks with the same end word mark an ordinary file, two different ones a clone file. The box
// must say the same, otherwise the run is stopped before any port is started.
TEST_P(FirmwareFileTest, TheCloneMarkMustFitTheCloneBox) {
    const FirmwareCase& param = GetParam();
    RunStation world(Bridges(1));
    world.SetConfigurationOnly();
    // With the configuration-memory step off, the firmware update is the only step left, so the
    // outcome depends on the file check alone.
    world.settings().EnEEPROMUpdate = 0;
    world.settings().EnFWUpdate = 1;
    world.controls().cloneProductTicked = param.cloneTicked;
    const fs::path file = world.WriteFile("fw.bin", param.bytes);
    records::CopyText(world.settings().FwFileName, file.string());

    const RunOutcome outcome = world.Execute();

    EXPECT_EQ(world.messages(), param.messages);
    // The checks below describe a stopped run and would not hold for a pair that fits.
    if (param.messages.empty()) {
        EXPECT_EQ(outcome, RunOutcome::Finished);
        return;
    }
    EXPECT_EQ(outcome, RunOutcome::Aborted);
    EXPECT_EQ(world.boxes()[0].caption, "Firmware Error");
    EXPECT_EQ(world.boxes()[0].icon, platform::MessageIcon::Error);
    EXPECT_TRUE(world.host().saw("wait off"));
    EXPECT_TRUE(world.host().saw("refresh"));
    // No post at all means that no worker was started, and the log file was not created either.
    EXPECT_EQ(world.host().posts(), 0);
    EXPECT_FALSE(fs::exists(world.log().currentLogFile()));
}

// kNotClone is expected when the box is ticked but the end words are alike, kClone when the words
// differ and the box is not ticked.
const std::string kNotClone(station::kNotCloneFirmwareText);
const std::string kClone(station::kCloneFirmwareText);

// Three kinds of file, each with the box ticked and unticked. 262144 bytes is 256 KB, enough to
// hold both end words; at 64 KB neither is in the file.
INSTANTIATE_TEST_SUITE_P(
    Files, FirmwareFileTest,
    testing::Values(
        // A 64 KB file: both end words read 0 from the zeroed buffer.
        FirmwareCase{"OneBankWithCloneTicked", std::string(65536, '\x11'), true, {kNotClone}},
        FirmwareCase{"OneBankOrdinary", std::string(65536, '\x11'), false, {}},
        FirmwareCase{"TwoBanksAlikeOrdinary", FirmwareBytes(262144, 0x1234, 0x1234), false, {}},
        FirmwareCase{"TwoBanksAlikeWithCloneTicked",
                     FirmwareBytes(262144, 0x1234, 0x1234),
                     true,
                     {kNotClone}},
        FirmwareCase{
            "TwoBanksDifferOrdinary", FirmwareBytes(262144, 0x1234, 0x5678), false, {kClone}},
        FirmwareCase{
            "TwoBanksDifferWithCloneTicked", FirmwareBytes(262144, 0x1234, 0x5678), true, {}}),
    [](const auto& info) { return info.param.name; });

TEST(FirmwareImageTest, ReadsUpTo256KAndRefusesMore) {
    RunStation world(Bridges(0));
    station::FirmwareImage image;
    // Exactly the largest size allowed: 256 * 1024 = 262144. Reading the second word back as 2
    // shows that the tail was loaded and that its bytes were put together in the right order.
    const fs::path exact = world.WriteFile("exact.bin", FirmwareBytes(262144, 1, 2));
    ASSERT_EQ(image.Load(exact.string()), station::FirmwareLoad::Loaded);
    EXPECT_EQ(image.length(), 262144);
    EXPECT_EQ(image.WordAt(station::kSecondBankCrcOffset), 2u);

    const fs::path small = world.WriteFile("small.bin", "\x01\x02\x03");
    ASSERT_EQ(image.Load(small.string()), station::FirmwareLoad::Loaded);
    // bytes() covers only what the file held, while buffer() has the full size whatever the file.
    // The byte after the three loaded ones must be 0, not left over from the larger image loaded
    // before.
    EXPECT_EQ(image.bytes().size(), 3u);
    EXPECT_EQ(image.buffer().size(), station::kFirmwareImageBytes);
    EXPECT_EQ(image.buffer()[3], 0);

    // One byte more than allowed.
    const fs::path big = world.WriteFile("big.bin", std::string(262145, '\0'));
    EXPECT_EQ(image.Load(big.string()), station::FirmwareLoad::TooLarge);
    // The same object held a valid image just before. A refused load must clear that state, or the
    // old image could be programmed under the new name.
    EXPECT_FALSE(image.loaded());
    EXPECT_EQ(image.Load((world.folder() / "none.bin").string()),
              station::FirmwareLoad::CannotOpen);
    // A folder is reported like a file that does not exist.
    EXPECT_EQ(image.Load(world.folder().string()), station::FirmwareLoad::CannotOpen);
}

TEST(ProductionRunTest, AFirmwareFileThatCannotBeOpenedStopsTheRunWithAMessage) {
    RunStation world(Bridges(1));
    world.SetConfigurationOnly();
    world.settings().EnFWUpdate = 1;
    const std::string missing = (world.folder() / "missing.bin").string();
    records::CopyText(world.settings().FwFileName, missing);

    EXPECT_EQ(world.Execute(), RunOutcome::Aborted);

    // The message is built from the path, so the operator sees which file was looked for.
    EXPECT_EQ(world.messages(), std::vector<std::string>{station::FirmwareOpenErrorText(missing)});
    EXPECT_TRUE(world.host().saw("refresh"));
}

// ---------------------------------------------------------------------------
// The read/write pattern.

TEST(ProductionRunTest, APatternFileThatGivesNothingStopsTheRunAndIsTriedAgain) {
    RunStation world(Bridges(1));
    world.SetConfigurationOnly();
    world.settings().EnRWTest = 1;
    const fs::path file = world.folder() / "RWPattern.txt";
    // Taking the pattern file away makes the load give nothing. fs::remove does not complain if
    // the file is not there.
    fs::remove(file);

    EXPECT_EQ(world.Execute(), RunOutcome::Aborted);
    EXPECT_EQ(world.messages(), std::vector<std::string>{
                                    "Unable to read the R/W test pattern file : " + file.string()});
    // A failed load must not leave the buffers marked as loaded, because the next run would then
    // skip reading and test with no valid pattern.
    EXPECT_FALSE(disk::RwPatternBuffers.loaded.load());
    EXPECT_TRUE(world.host().saw("refresh"));

    world.WriteFile("RWPattern.txt", PatternText(0));
    EXPECT_EQ(world.Execute(), RunOutcome::Finished);
    EXPECT_TRUE(disk::RwPatternBuffers.loaded.load());
    // PatternText(0) puts 7 at index 1 and PatternText(3) puts 10 there, so this one byte tells
    // which of the two files is in the buffers.
    EXPECT_EQ(disk::RwPatternBuffers.bytes[1], 7);

    // Another file name is loaded again; the same one is not read twice.
    const fs::path other = world.WriteFile("other.txt", PatternText(3));
    records::CopyText(world.settings().WriteFileName, other.string());
    EXPECT_EQ(world.Execute(), RunOutcome::Finished);
    EXPECT_EQ(disk::RwPatternBuffers.bytes[1], 10);
    // With the file deleted and its name unchanged, the run can finish only by using the pattern
    // already in memory.
    fs::remove(other);
    EXPECT_EQ(world.Execute(), RunOutcome::Finished);
}

// ---------------------------------------------------------------------------
// The software image path.

struct PathForm {
    std::string name;
    // Appended to the folder path as it stands, so each form has to bring its own leading
    // separator.
    std::string typed;  // below the program folder; "/" written as the host's separator
};
void PrintTo(const PathForm& form, std::ostream* out) {
    *out << form.name;
}

class SoftwareImagePathTest : public testing::TestWithParam<PathForm> {};

// Each form has to lead to the same image folder: a bare folder, one with a separator, a file in
// it or a folder with the pattern. MasterFolderOf takes the pattern off again to get the folder
// back.
TEST_P(SoftwareImagePathTest, EveryFormNamesTheFolderWithThePattern) {
    RunStation world(Bridges(0));
    const std::string typed = world.folder().string() + GetParam().typed;
    const std::string source = station::SoftwareImageSource(typed);
    // Either separator may stand before the pattern, as in the BackslashPattern form.
    EXPECT_TRUE(EndsWith(source, "/*.*") || EndsWith(source, "\\*.*")) << source;
    const auto master = disk::ResolveHostPath(station::MasterFolderOf(source));
    ASSERT_TRUE(master) << source;
    // Compared by file system identity and not by text, since different spellings can name the
    // same folder.
    EXPECT_TRUE(fs::equivalent(*master, world.folder() / "image")) << source;
}

INSTANTIATE_TEST_SUITE_P(Forms, SoftwareImagePathTest,
                         testing::Values(PathForm{"Folder", "/image"},
                                         PathForm{"FolderWithSeparator", "/image/"},
                                         PathForm{"FileInIt", "/image/setup.exe"},
                                         PathForm{"FolderWithPattern", "/image/*.*"},
                                         PathForm{"BackslashPattern", "/image\\*.*"}),
                         [](const auto& info) { return info.param.name; });

TEST(ProductionRunTest, AMissingSoftwareImageFolderRefusesTheRun) {
    RunStation world(Bridges(1));
    world.controls().swImgPathText = (world.folder() / "gone" / "*.*").string();

    // The path is checked before any device is scanned, which is why record 0 is still unused
    // below.
    EXPECT_EQ(world.Execute(), RunOutcome::NotStarted);

    EXPECT_EQ(world.messages(),
              std::vector<std::string>{std::string(station::kSoftwareImagePathError)});
    EXPECT_EQ(RunStation::Record(0).inUse, 0);  // no scan
}

// Cut to its field, this path would name a missing folder below the image,
// which resolves to the image folder itself: the run would copy that and
// pass. Refused whole at load, it leaves nothing to copy, and START says so.
TEST(ProductionRunTest, ASoftwareImagePathTooLongForItsFieldRefusesTheRunAtStart) {
    RunStation world(Bridges(1));
    // The 300 characters of one folder name alone exceed the field's limit of 255, whatever the
    // length of the station folder's path.
    const std::string tooLong = (world.folder() / "image" / std::string(300, 'x') / "*.*").string();
    const fs::path ini =
        world.WriteFile("QZMassProd.ini",
                        "[setting]\r\nWriteFileName=RWPattern.txt\r\n[QZEXECUTE]\r\nEnSWCopy=1\r\n"
                        "SwImgPath=" +
                            tooLong + "\r\n");
    records::ProductionSettings loaded;
    // The load as a whole succeeds; only the one path that is too long is dropped, with a message.
    ASSERT_EQ(station::LoadIniSettings(ini, loaded), station::SettingsLoad::Loaded);
    world.settings().EnSWCopy = loaded.EnSWCopy;
    world.controls().swImgPathText =
        std::string(FieldText(loaded.SwImgPath));  // as the window shows it

    EXPECT_EQ(world.Execute(), RunOutcome::NotStarted);

    // Two messages in this order: the first from loading the file, the second from START finding
    // the path empty. The second keeps the run from finishing without having copied anything.
    EXPECT_EQ(world.messages(),
              (std::vector<std::string>{"SwImgPath in " + ini.string() +
                                            " is longer than 255 characters; it is left empty.",
                                        std::string(station::kSoftwareImagePathError)}));
    EXPECT_EQ(RunStation::Record(0).inUse, 0);  // no scan, nothing copied
}

// ---------------------------------------------------------------------------
// The configuration-memory image the run programs.

using Entry = records::EepromLayoutEntry;

// The layout table gives the place of the id in the image, and the low byte comes first there: 3C
// 1F reads as 0x1F3C.
std::uint16_t IdAt(const records::ProductionSettings& s, std::size_t entry) {
    const auto offset = static_cast<std::size_t>(s.EepromLayout[entry]);
    return static_cast<std::uint16_t>(s.EepromImage[offset] | (s.EepromImage[offset + 1] << 8));
}

TEST(ProductionRunEepromTest, WithoutIdsTheBridgeGetsTheDefaultVendorAndAChipProductId) {
    // The first pass has a reference chip of type 9, the second has none. Only the product id
    // depends on it, so the vendor id and StringC are expected to be the same in both.
    for (const std::uint16_t reference : {records::MakeChipAndRevision(9, 1), std::uint16_t{0}}) {
        RunStation world(Bridges(1));
        world.SetConfigurationOnly();
        world.controls().eepromTypeIndex = 2;
        records::ReferenceChip = reference;

        EXPECT_EQ(world.Execute(), RunOutcome::Finished);

        // Without a reference chip from a refresh, the run's own first chip (4).
        const auto& s = world.run().settings();
        EXPECT_EQ(IdAt(s, Entry::vidOffset), 0x1F3C);
        // The run's first chip is used only when the reference is 0; a reference chip takes
        // precedence over the bridge that is connected.
        EXPECT_EQ(IdAt(s, Entry::pidOffset), reference != 0 ? 0x2628 : 0x2416);
        EXPECT_EQ(FieldText(s.StringC), "Quazent");
    }
}

// The index rules after the table change, on the standard tables.
struct IndexCase {
    std::string name;
    int typeIndex;  // 0 Type 1, 1 Type 2, 2 Type 3
    const char* stringA;
    const char* stringB;
    const char* string3;
    bool mapToSerial;
    bool mapToHdd;
    // The three index bytes expected in the image, in the order in which the table rows give them.
    std::uint8_t manufacturerIndex, productIndex, serialIndex;
    const char* paddedA;
    const char* padded3;
};
void PrintTo(const IndexCase& c, std::ostream* out) {
    *out << c.name;
}

class EepromIndexTest : public testing::TestWithParam<IndexCase> {};

TEST_P(EepromIndexTest, IndexBytesAndLeadingZeros) {
    const IndexCase& c = GetParam();
    // No bridges are needed, as the image is prepared directly from settings and controls; the
    // station is there for the state around it.
    RunStation world(Bridges(0));
    records::ProductionSettings s;
    records::CopyText(s.StringA, c.stringA);
    records::CopyText(s.StringB, c.stringB);
    records::CopyText(s.String3, c.string3);
    records::CopyText(s.VenderID, "1F3C");
    records::CopyText(s.ProductID, "6A21");
    station::LiveControls controls;
    controls.eepromTypeIndex = c.typeIndex;
    controls.strA2SnTicked = c.mapToSerial;
    controls.strA2DiskStrTicked = c.mapToHdd;

    station::PrepareRunEepromImage(s, controls, 4);

    // Looks up the offset in the layout that PrepareRunEepromImage chose, so one check serves all
    // three table types although their offsets may differ.
    const auto at = [&](std::size_t entry) {
        return s.EepromImage[static_cast<std::size_t>(s.EepromLayout[entry])];
    };
    EXPECT_EQ(at(Entry::manufacturerIndexOffset), c.manufacturerIndex);
    EXPECT_EQ(at(Entry::productIndexOffset), c.productIndex);
    EXPECT_EQ(at(Entry::serialIndexOffset), c.serialIndex);
    EXPECT_EQ(FieldText(s.StringA), c.paddedA);
    EXPECT_EQ(FieldText(s.String3), c.padded3);
}

// Read row against row: an empty StringB turns the product index from 0x0B into 0x02, and the
// manufacturer index is 0x01 instead of 0x0A for a mapped or NULL maker. The serial index is 0x0A
// when StringA serves as serial, 0x03 with String3 set and 0x05 without a serial. Whichever text
// is the serial is padded to twelve characters, "ABC1" to "00000000ABC1"; a text that is not the
// serial stays as typed.
INSTANTIATE_TEST_SUITE_P(
    Tables, EepromIndexTest,
    testing::Values(IndexCase{"Type1MapToSerial", 0, "ABC1", "Disk", "", true, false, 0x01, 0x0B,
                              0x0A, "00000000ABC1", ""},
                    IndexCase{"Type1Plain", 0, "Maker", "", "", false, false, 0x0A, 0x02, 0x05,
                              "Maker", ""},
                    IndexCase{"Type1NullMaker", 0, "<<<< NULL >>>>", "Disk", "", false, false, 0x01,
                              0x0B, 0x05, "<<<< NULL >>>>", ""},
                    IndexCase{"Type2Serial", 1, "Maker", "Disk", "77", false, false, 0x0A, 0x0B,
                              0x03, "Maker", "000000000077"},
                    IndexCase{"Type3SerialUnset", 2, "Maker", "Disk", "", false, false, 0x0A, 0x0B,
                              0x05, "Maker", ""},
                    IndexCase{"Type3MapToHdd", 2, "QZ      Disk", "Disk", "5", false, true, 0x01,
                              0x0B, 0x03, "QZ      Disk", "000000000005"}),
    [](const auto& info) { return info.param.name; });

TEST(ProductionRunEepromTest, MapToHddStringWithoutIdentityTextsSetsOnlyBitZero) {
    RunStation world(Bridges(0));
    records::ProductionSettings s;
    station::LiveControls controls;
    controls.eepromTypeIndex = 2;
    controls.strA2DiskStrTicked = true;
    controls.vendorStrText = "        ";
    controls.prodStrText = "";
    // A vendor text of eight spaces and an empty product text, both of which have to count as no
    // text.
    station::EepromRunTable table{1, 3, false, true, "        ", ""};
    // The offsets are set by hand instead of taken from a standard table, so the bytes checked
    // below are known: flags at 10, manufacturer index at 14.
    s.EepromLayout[Entry::flagByteOffset] = 10;
    s.EepromLayout[Entry::manufacturerOffset] = 20;
    s.EepromLayout[Entry::manufacturerIndexOffset] = 14;
    // Starting with all bits set makes cleared bits visible.
    s.EepromImage[10] = 0xFF;
    station::ApplyRunEepromRules(s, table, 4);
    // 0xFF becomes 0xF5: bits 1 and 3 are cleared and the other six are left alone.
    EXPECT_EQ(s.EepromImage[10], 0xF5);
    EXPECT_EQ(s.EepromImage[14], 0x01);

    table.vendorStrText = "QZ";
    s.EepromImage[10] = 0x00;
    station::ApplyRunEepromRules(s, table, 4);
    // With a vendor text the same two bits are set instead: 0x00 becomes 0x0A. Starting from zero
    // shows that no other bit is touched.
    EXPECT_EQ(s.EepromImage[10], 0x0A);
}

TEST(ProductionRunEepromTest, TheStandbyByteFollowsTheChipFamily) {
    struct Case {
        bool qzt705;
        records::ChipType chip;
        std::int32_t minutes;
        std::uint8_t before, after;
    };
    // In the first row 10 minutes become 11, or 0x0B, and the kept bits 0xC0 make it 0xCB. Zero
    // minutes stay zero in that family, while chip type 15 turns 0 into 1. For type 16, 255 + 1 =
    // 256 does not fit a byte and leaves 0.
    const Case cases[] = {
        {true, 17, 10, 0xFF, 0xCB},  // bits 6-7 kept, minutes + 1
        {true, 17, 0, 0xFF, 0xC0},  {false, 4, 10, 0xFF, 10},
        {false, 8, 10, 0xFF, 11},  // chip types 8, 15 and 16 count one more
        {false, 15, 0, 0xFF, 1},    {false, 16, 255, 0, 0},  // wraps round
    };
    RunStation world(Bridges(0));
    // The byte is written only while this switch is on; the end of the test turns it off to check
    // the other side.
    records::StandbyTimerSupported = 1;
    for (const Case& c : cases) {
        // The family flag is global and not part of the settings, so it has to be set again for
        // each case.
        records::Qzt705FamilyPresent = c.qzt705 ? 1 : 0;
        records::ProductionSettings s;
        s.StandbyTimer = c.minutes;
        s.EepromImage[station::kStandbyByteOffset] = c.before;
        station::ApplyStandbyByte(s, c.chip);
        EXPECT_EQ(s.EepromImage[station::kStandbyByteOffset], c.after)
            << int(c.chip) << " " << c.minutes;
    }
    records::StandbyTimerSupported = 0;
    records::ProductionSettings s;
    s.StandbyTimer = 10;
    station::ApplyStandbyByte(s, 4);
    // The image starts zeroed, and without standby support the 10 minutes must not reach it.
    EXPECT_EQ(s.EepromImage[station::kStandbyByteOffset], 0);
}

// ---------------------------------------------------------------------------
// What the START handler refuses, and what the run shows at its end.

TEST(ProductionRunTest, WithNoStepChosenNothingRuns) {
    RunStation world(Bridges(1));
    world.SetConfigurationOnly();
    // The configuration-memory update was the last step still chosen, so now none is.
    world.settings().EnEEPROMUpdate = 0;

    EXPECT_EQ(world.Execute(), RunOutcome::NotStarted);

    EXPECT_EQ(world.messages(), std::vector<std::string>{});
    // The panels are switched off before the settings are collected and back on afterwards.
    // Neither progress nor the wait cursor appears, since the refusal comes before the scan.
    const std::vector<std::string> expected = {"panels off", "hide label", "collect", "panels on",
                                               "focus start"};
    EXPECT_EQ(world.host().events(), expected);
    EXPECT_FALSE(world.run().busy());
}

TEST(ProductionRunTest, AnEmptyChipTypeTwentyFiveFlashNeedsBothUpdates) {
    RunStation world(Bridges(1));
    world.SetConfigurationOnly();
    // As the last device refresh left the port.
    records::PortRecords.Update(3, [](PortRecord& r) {
        r.isBridge = 1;
        r.chipType = records::kQzt949;
        r.hasFirmware = 0;
    });

    EXPECT_EQ(world.Execute(), RunOutcome::NotStarted);
    EXPECT_EQ(world.messages(), std::vector<std::string>{std::string(station::kFlashNullText)});

    // The configuration-memory update is already on; with the firmware update added both are
    // chosen and the refusal no longer applies.
    world.settings().EnFWUpdate = 1;
    const fs::path file = world.WriteFile("fw.bin", std::string(65536, '\0'));
    records::CopyText(world.settings().FwFileName, file.string());
    EXPECT_EQ(world.Execute(), RunOutcome::Finished);
}

TEST(ProductionRunTest, AFirmwareCheckNeedsAFirmwareFileName) {
    RunStation world(Bridges(1));
    world.SetConfigurationOnly();
    // The check by itself needs a file to compare with, even though no firmware update is chosen.
    world.settings().EnFWCheck = 1;

    EXPECT_EQ(world.Execute(), RunOutcome::NotStarted);

    // An ASSERT, because the lines below index the first box.
    ASSERT_EQ(world.boxes().size(), 1u);
    EXPECT_EQ(world.boxes()[0].text, station::kFirmwareNameText);
    EXPECT_EQ(world.boxes()[0].caption, "Warning");
    EXPECT_FALSE(world.boxes()[0].hasOwner);
}

TEST(ProductionRunTest, WithoutARecognisedBridgeTheRunReturnsSilently) {
    // A bridge that answers no INQUIRY names no chip.
    RunStation world(
        Bridges(2, {{1, "Fault1=12 check always\n"}, {2, "Fault1=12 check always\n"}}));
    world.SetConfigurationOnly();

    EXPECT_EQ(world.Execute(), RunOutcome::NoBridges);

    EXPECT_EQ(world.messages(), std::vector<std::string>{});
    EXPECT_FALSE(world.host().saw("wait on"));
    EXPECT_EQ(world.host().nodeImage(0), 0);
    EXPECT_FALSE(fs::exists(world.log().currentLogFile()));
}

TEST(ProductionRunTest, ThePassLabelSettingChoosesTheResultDisplay) {
    struct Case {
        std::int32_t passLabel;
        const char* shown;  // nullptr: nothing
        bool focus;         // the result window keeps the focus
    };
    // 0 opens the result window, 1 shows the label and -1 shows nothing.
    for (const Case c : {Case{0, "result window PASS", false}, Case{1, "label Pass", true},
                         Case{-1, nullptr, true}}) {
        RunStation world(Bridges(1));
        world.SetConfigurationOnly();
        records::MPPassLabel = c.passLabel;

        world.Execute();

        const auto& events = world.host().events();
        // Looks for both displays, so the -1 case fails if either of them appears.
        const bool anyShown =
            world.host().saw("result window PASS") || world.host().saw("label Pass");
        EXPECT_EQ(anyShown, c.shown != nullptr) << c.passLabel;
        if (c.shown != nullptr) {
            EXPECT_TRUE(world.host().saw(c.shown)) << c.passLabel;
        }
        // The focus goes back to the start button last, except when the result window has been
        // opened, which would lose it.
        EXPECT_EQ(events.back() == "focus start", c.focus) << c.passLabel;
    }
}

// The free-space check that was on when the run prepared stays on for every
// port, though it is turned off as soon as the first worker posts.
TEST(ProductionRunTest, WorkersGoByTheSwitchesAsTheRunFoundThem) {
    RunStation world(Bridges(2));
    records::freeSpaceCheckOn = 1;
    world.settings().FreeSpace = 1;  // no formatted disk has one byte free
    // Runs on the workers' posts, so the switch goes off while the ports are still before their
    // format step.
    world.host().onPost([] { records::freeSpaceCheckOn = 0; });

    EXPECT_EQ(world.Execute(), RunOutcome::Finished);

    for (int n = 1; n <= 2; ++n) {
        // Unmatched can only come from the free-space check, so both ports still made it after the
        // global switch was cleared. The run itself counts as finished.
        EXPECT_EQ(RunStation::Record(n - 1).formatState, StepState::Unmatched) << BridgeName(n);
    }
}

TEST(ProductionRunTest, SafeRemovalFollowsTheResultWhenSet) {
    RunStation world(Bridges(1));
    world.SetConfigurationOnly();
    records::MPSafeRemove = 1;

    world.Execute();

    const auto& events = world.host().events();
    ASSERT_GE(events.size(), 3u);
    // Counted from the end: the removal follows directly on the result label, and two more events
    // come after it. A device must not be released before its result is shown.
    EXPECT_EQ(events[events.size() - 3], "safe removal");
    EXPECT_EQ(events[events.size() - 4], "label Pass");
}

TEST(ProductionRunTest, ALogThatCannotBeWrittenEndsTheRunWithoutAResult) {
    RunStation world(Bridges(1));
    world.SetConfigurationOnly();
    // Switched on so that its absence below is due to the log failure and not to the setting.
    records::MPSafeRemove = 1;
    fs::create_directories(world.log().currentLogFile());  // a folder in the file's place

    EXPECT_EQ(world.Execute(), RunOutcome::LogFailed);

    EXPECT_EQ(world.messages(), std::vector<std::string>{std::string(station::kLogOpenError)});
    // Neither a pass label nor a removal may follow, as the operator would otherwise take away
    // devices whose run is not in the log.
    EXPECT_FALSE(world.host().saw("label Pass"));
    EXPECT_FALSE(world.host().saw("safe removal"));
}

}  // namespace
