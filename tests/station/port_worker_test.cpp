// The port worker on simulated bridges: its steps in their order, the
// states each leaves and what every WM_PORT_STATUS shows, the later steps
// after a failure, and its waits.
#include "station/port_worker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "disk/folder_compare.h"
#include "disk/rw_pattern_file.h"
#include "platform/sim/sim_faults.h"
#include "records/fixed_text.h"
#include "records/production_settings.h"
#include "station/run_context.h"
#include "tests/station/port_world.h"
#include "tests/station/quiet_run_host.h"

namespace {

using port_test::Bridge;
using port_test::PortWorld;
using port_test::Root;
using records::PortRecord;
using records::StepState;

// What one posting shows of a port.
struct PostView {
    // The order of these members is also the order of the braces in the expected tables and of the
    // list in Of. Swapping two states would still compile and would compare one step with another.
    StepState firmware = StepState::NotRun;
    StepState verify = StepState::NotRun;
    StepState usb3 = StepState::NotRun;
    StepState partition = StepState::NotRun;
    StepState format = StepState::NotRun;
    StepState rw = StepState::NotRun;
    StepState swCopy = StepState::NotRun;
    StepState folderCompare = StepState::NotRun;
    std::int32_t progress = 0;
    // Stays 0 until the last posting, which shows 1 for a pass or -1 for a failure.
    std::int32_t result = 0;

    static PostView Of(const PortRecord& r) {
        return {r.firmwareState, r.verifyState, r.usb3State,   r.partitionState,
                r.formatState,   r.rwState,     r.swCopyState, r.folderCompareState,
                r.progress,      r.result};
    }
    bool operator==(const PostView&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in PostView's namespace.
// Without it a failed comparison prints raw bytes instead of states.
void PrintTo(const PostView& v, std::ostream* out) {
    const auto n = [](StepState s) { return static_cast<int>(s); };
    *out << "{fw " << n(v.firmware) << " verify " << n(v.verify) << " usb3 " << n(v.usb3)
         << " part " << n(v.partition) << " fmt " << n(v.format) << " rw " << n(v.rw) << " copy "
         << n(v.swCopy) << " cmp " << n(v.folderCompare) << " progress " << v.progress << " result "
         << v.result << "}";
}

// One letter for each state keeps a posting on one row of the tables below.
constexpr StepState F = StepState::Fail;
constexpr StepState O = StepState::NotRun;
constexpr StepState P = StepState::Pass;
constexpr StepState R = StepState::Running;
constexpr StepState N = StepState::NotApplicable;
constexpr StepState U = StepState::Unmatched;

// The window as the worker sees it: every posting, with what the port's
// record showed at that moment.
class RecordingHost final : public station_test::QuietRunHost {
  public:
    // With the default index of -1 postings are counted but no views are kept, which lets several
    // ports share one host.
    explicit RecordingHost(std::int32_t portIndex = -1) : portIndex_(portIndex) {}

    // Runs on the worker's own thread, possibly on several at once. The snapshot is taken before
    // the worker goes on, so a view holds what the record said at the posting and not a later
    // state.
    void PostPortStatus() override {
        std::lock_guard<std::mutex> guard(mutex_);
        ++posts_;
        if (portIndex_ >= 0) {
            views_.push_back(PostView::Of(*records::PortRecords.Snapshot(portIndex_)));
        }
    }

    // Returns a copy made under the lock, since a reference could be read while a worker is still
    // adding to the list.
    std::vector<PostView> views() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return views_;
    }
    int posts() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return posts_;
    }

  private:
    std::int32_t portIndex_;
    // Mutable so that the const readers can lock it too.
    mutable std::mutex mutex_;
    std::vector<PostView> views_;
    int posts_ = 0;
};

// A software image folder of the host: two files and a sub-folder with one.
class SoftwareImage {
  public:
    SoftwareImage() {
        // The random suffix keeps test processes running side by side out of each other's folders.
        folder_ = std::filesystem::temp_directory_path() /
                  ("qz-worker-image-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(folder_ / "drivers");
        std::ofstream(folder_ / "setup.exe", std::ios::binary) << "MZ setup";
        std::ofstream(folder_ / "readme.txt", std::ios::binary) << "read me";
        std::ofstream(folder_ / "drivers" / "bridge.inf", std::ios::binary) << "[Version]";
    }
    ~SoftwareImage() {
        // The overload with an error code reports a failed removal there instead of throwing out
        // of the destructor.
        std::error_code error;
        std::filesystem::remove_all(folder_, error);
    }
    // The software copy's setting takes this wildcard form, while the folder count is given the
    // plain folder with its closing slash.
    std::string everyEntry() const { return folder_.string() + "/*.*"; }
    std::string folder() const { return folder_.string() + "/"; }

  private:
    std::filesystem::path folder_;
};

// The run's one load of the read/write pattern, as if the file gave it whole.
void LoadPattern() {
    // The reset comes first, as it would otherwise undo the size and the flag set below. No
    // pattern file is read.
    disk::ResetRwPattern();
    disk::RwPatternBuffers.storedBytes = static_cast<std::int32_t>(disk::kRwPatternBytes);
    disk::RwPatternBuffers.loaded = true;
}

// Every step on, with values the default simulated bridge passes.
station::RunContext AllStepsContext() {
    // The worker takes its settings from two places: the ones filled in here are read from the
    // live context, the ones in AllStepsCopy from the job. A test has to change a value on the
    // side where the worker reads it. The USB 3.0 check is left off, which is why the usb3 column
    // stays NotRun in most tables.
    station::RunContext context;
    auto& live = context.live.settings;
    live.EnVenderCheck = 1;
    records::CopyText(live.VerifyVenderID, "1F3C");
    records::CopyText(live.VerifyProductID, "6A21");
    records::CopyText(live.VerifyStringA, "QZ Technology");
    records::CopyText(live.VerifyStringB, "QZ USB Bridge");
    live.EnPartition = 1;
    live.EnFormat = 1;
    records::CopyText(live.DiskLabel, "QZDISK");
    live.EnRWTest = 1;
    live.RWDataSize = 2;
    records::CopyText(live.SwDstFolder, "SW");
    return context;
}

// The folder count's return value is dropped because its use here is the totals it leaves in the
// copy. The compare step later holds the copied files against them, so a copy made without this
// call would have nothing to match.
records::ProductionSettings AllStepsCopy(const SoftwareImage& image) {
    records::ProductionSettings copy;
    copy.EnSWCopy = 1;
    copy.EnFolderCompare = 1;
    records::CopyText(copy.SwImgPath, image.everyEntry());
    copy.PerfShift = 1.0f;
    copy.MPResetWait = 30;
    // The run counts the master's folders and files before it starts the workers.
    (void)disk::CompareFolderTree(image.folder().c_str(), "", 0, copy);
    return copy;
}

// One port's run, on the test's thread.
class WorkerBench {
  public:
    // The extra texts have to come in through the constructor, because the simulated world is
    // built from them at once. The port's index is known only after the scan, so the host that
    // records this port is made after it.
    explicit WorkerBench(const std::string& bridgeExtra = "", const std::string& worldExtra = "")
        : world_(Root(4) + Bridge("b1", "root:1", bridgeExtra), worldExtra),
          context_(AllStepsContext()),
          copy_(AllStepsCopy(image_)) {
        LoadPattern();
        world_.scanAndTieUp(1);
        port_ = world_.portOf("b1");
        host_ = std::make_unique<RecordingHost>(port_);
        context_.host = host_.get();
    }
    // The pattern buffers are global, and a pattern left loaded would carry over into the next
    // test.
    ~WorkerBench() { disk::ResetRwPattern(); }

    PortWorld& world() { return world_; }
    // This and the accessors below hand out references into the bench. Changes count when they are
    // made before run().
    records::ProductionSettings& live() { return context_.live.settings; }
    station::LiveControls& controls() { return context_.live.controls; }
    station::StationSwitches& switches() { return context_.switches; }
    records::ProductionSettings& copy() { return copy_; }
    RecordingHost& host() { return *host_; }
    std::int32_t port() const { return port_; }
    PortRecord record() const { return PortWorld::record(port_); }
    // The waits in milliseconds that were asked of the virtual clock, in their order; no real time
    // passes.
    std::vector<std::uint32_t> sleeps() { return world_.virtualClock().sleeps(); }

    // Calls the thread procedure directly, so the record and the postings are final when it
    // returns. The job gets its own copy of the settings, and the worker cannot change the bench's
    // through it.
    int run() {
        auto job = std::make_unique<records::PortJob>();
        job->portIndex = port_;
        job->settings = copy_;
        return station::PortWorkerThreadProc(std::move(job), context_);
    }

  private:
    // Members are built in this order: copy_ is filled from image_, so the image folder has to be
    // declared before it.
    PortWorld world_;
    SoftwareImage image_;
    station::RunContext context_;
    records::ProductionSettings copy_;
    std::unique_ptr<RecordingHost> host_;
    std::int32_t port_ = -1;
};

// Different loops of the worker wait for different lengths, so counting one length counts the
// rounds of one loop: 1000 for a missing drive letter, 5 for the format dialog, 2 for the close
// requests at the end.
std::size_t Count(const std::vector<std::uint32_t>& sleeps, std::uint32_t milliseconds) {
    return static_cast<std::size_t>(std::count(sleeps.begin(), sleeps.end(), milliseconds));
}

TEST(PortWorkerTest, OnePortThroughEveryStep) {
    WorkerBench bench;
    int heldDuringSleep = 0;
    // The hook runs at each sleep and counts those made while the port reset lock is taken. A
    // worker that slept with the lock would keep the other ports waiting for it.
    bench.world().clock().onSleep(
        [&](std::uint32_t) { heldDuringSleep += port_test::PortResetLockFree() ? 0 : 1; });

    EXPECT_EQ(bench.run(), 0);

    // Each posting after its step's outcome; the progress of a step is added
    // after its posting.
    const std::vector<PostView> expected = {
        {O, O, O, O, O, O, O, O, 5, 0},    // start
        {O, P, O, O, O, O, O, O, 5, 0},    // identity verification
        {O, P, O, P, O, O, O, O, 5, 0},    // partition
        {O, P, O, P, P, O, O, O, 30, 0},   // format
        {O, P, O, P, P, P, O, O, 65, 0},   // read/write test
        {O, P, O, P, P, P, P, O, 75, 0},   // software copy
        {O, P, O, P, P, P, P, P, 80, 0},   // folder compare
        {O, P, O, P, P, P, P, P, 100, 1},  // end
    };
    // Progress reads one row late: the partition's 25 first show in the format row, as 5 becomes
    // 30, and the format's 35 in the read/write row, as 30 becomes 65.
    EXPECT_EQ(bench.host().views(), expected);
    const auto record = bench.record();
    EXPECT_EQ(record.verifyMask, 0u);
    EXPECT_EQ(record.yieldResult.load(), 1);
    EXPECT_EQ(record.hasDriveLetter, 1);
    EXPECT_EQ(record.formatOk, 1);
    EXPECT_NE(record.driveLetter, 0);
    EXPECT_GT(record.readSpeed, 0.0f);
    EXPECT_GT(record.writeSpeed, 0.0f);
    EXPECT_EQ(bench.world().system().priorities(),
              std::vector<platform::ThreadPriority>{platform::ThreadPriority::TimeCritical});
    // Windows 7 shows its dialog after the format: the first close request
    // finds it, and the 101 at the end are made whatever they find.
    const auto sleeps = bench.sleeps();
    EXPECT_EQ(Count(sleeps, 5), 1u);
    EXPECT_EQ(Count(sleeps, 2), 101u);
    EXPECT_EQ(bench.world().system().closeRequests(), 1 + 101);
    EXPECT_EQ(heldDuringSleep, 0);
    EXPECT_EQ(bench.world().messages(), std::vector<std::string>{});
}

TEST(PortWorkerTest, StopsClosingTheFormatDialogOnceItIsClosed) {
    WorkerBench bench;
    // The dialog turns up at the third request, so the loop after the format makes three rounds
    // and stops. The 101 requests at the end come on top, 104 in all.
    bench.world().system().showDialogAtRequest(3);
    bench.run();
    EXPECT_EQ(Count(bench.sleeps(), 5), 3u);
    EXPECT_EQ(bench.world().system().closeRequests(), 3 + 101);
}

TEST(PortWorkerTest, GivesUpClosingTheFormatDialogAfter601Requests) {
    WorkerBench bench;
    // The worker makes 601 + 101 = 702 requests in all, so the thousandth is never reached. A
    // dialog that is not found costs time but does not fail the port.
    bench.world().system().showDialogAtRequest(1000);
    bench.run();
    EXPECT_EQ(Count(bench.sleeps(), 5), 601u);
    EXPECT_EQ(bench.world().system().closeRequests(), 601 + 101);
    EXPECT_EQ(bench.record().result, 1);
}

TEST(PortWorkerTest, WithoutWindowsSevenOrEightNoDialogIsClosed) {
    // The version alone decides here: neither the loop after the format nor the requests at the
    // end are made.
    WorkerBench bench("", "OsVersion=10\n");
    bench.run();
    EXPECT_EQ(bench.world().system().closeRequests(), 0);
    EXPECT_EQ(bench.record().result, 1);
}

// A failure in one step, and the states the later steps show.
struct FailureCase {
    std::string name;
    // Runs on the finished bench just before the worker. What has to be known when the world is
    // built goes into the two extra texts instead.
    std::function<void(WorkerBench&)> arrange;
    PostView end;
    std::string bridgeExtra = "";
    std::string worldExtra = "";
};

class StepFailureTest : public testing::TestWithParam<FailureCase> {};

// After a failure the partition, format and read/write steps still to come show NotApplicable, but
// the software copy and the folder compare show Fail. A failed identity check thus ends as F, O,
// N, N, N, F, F from verify onward. Steps that are switched off stay NotRun, as in the last case.
TEST_P(StepFailureTest, LaterStepsShowNotApplicableOrFail) {
    const auto& param = GetParam();
    WorkerBench bench(param.bridgeExtra, param.worldExtra);
    param.arrange(bench);

    bench.run();

    EXPECT_EQ(PostView::Of(bench.record()), param.end);
    EXPECT_EQ(bench.record().yieldResult.load(), -1);
}

// For the cases whose failure comes from the bridge's or the world's text alone.
void Nothing(WorkerBench&) {}

INSTANTIATE_TEST_SUITE_P(
    EachStep, StepFailureTest,
    testing::Values(
        FailureCase{"Identity",
                    [](WorkerBench& b) { records::CopyText(b.live().VerifyStringA, "Other"); },
                    {O, F, O, N, N, N, F, F, 100, -1}},
        // A disk of fewer than 64 sectors takes no partition table.
        FailureCase{
            "PartitionTable", Nothing, {O, P, O, F, N, N, F, F, 100, -1}, "MasterSectors=32\n"},
        FailureCase{"PartitionWithoutLetter",
                    Nothing,
                    {O, P, O, F, N, N, F, F, 100, -1},
                    "",
                    "VolumeArrivalMs=100000000\n"},
        FailureCase{"FormatterFails",
                    Nothing,
                    {O, P, O, P, F, N, F, F, 100, -1},
                    "",
                    "FormatFailures=always\n"},
        FailureCase{"FormatTypeOutsideTheList",
                    [](WorkerBench& b) { b.controls().formatTypeIndex = -1; },
                    {O, P, O, P, F, N, F, F, 100, -1}},
        FailureCase{"FreeSpaceAfterFormat",
                    [](WorkerBench& b) {
                        // The switch is read from the context and the expected figure from the
                        // live settings. A mismatch marks the format step Unmatched instead of
                        // Fail, and the steps after it are given up as after a failure.
                        b.switches().freeSpaceCheckOn = true;
                        b.live().FreeSpace = 1;
                    },
                    {O, P, O, P, U, N, F, F, 100, -1}},
        FailureCase{"RwTestPatternMissing",
                    [](WorkerBench&) { disk::ResetRwPattern(); },
                    {O, P, O, P, P, F, F, F, 100, -1}},
        FailureCase{"SoftwareImageMissing",
                    [](WorkerBench& b) {
                        records::CopyText(b.copy().SwImgPath, "/nonexistent-qz-image/*.*");
                    },
                    {O, P, O, P, P, P, F, F, 100, -1}},
        FailureCase{"FolderCompare",
                    [](WorkerBench& b) { b.copy().expectedFileCount += 1; },
                    {O, P, O, P, P, P, P, F, 100, -1}},
        // No partition step and no volume: the compare has no copy to look at.
        FailureCase{"FolderCompareWithoutLetter",
                    [](WorkerBench& b) {
                        // With these steps off nothing before the compare can fail, so its Fail
                        // comes from the missing drive letter alone.
                        b.live().EnPartition = 0;
                        b.live().EnFormat = 0;
                        b.live().EnRWTest = 0;
                        b.copy().EnSWCopy = 0;
                    },
                    {O, P, O, O, O, O, O, F, 100, -1}}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST(PortWorkerTest, PartitionWithoutLetterTriesOnceASecondForAHundredAndOneSeconds) {
    // The volume would arrive after 100000000 ms, far beyond the 101 waits of 1000 ms that the
    // worker makes.
    WorkerBench bench("", "VolumeArrivalMs=100000000\n");
    bench.run();
    EXPECT_EQ(Count(bench.sleeps(), 1000), 101u);
    EXPECT_EQ(bench.record().hasDriveLetter, 0);
    const auto lines = bench.world().simPlatform().simSystem().debugLines();
    // The line is written once, after the last try, and not at each miss.
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         std::to_string(bench.port()) + " Port : GetDiskLetter Fail 101 times!!\n"),
              1);
}

// Identity verification: which checks fail, and the bits they leave.
struct IdentityCase {
    std::string name;
    std::function<void(WorkerBench&)> arrange;
    // One bit for each kind of failed check, joined with |; 0 means that the whole verification
    // passed.
    records::VerifyMask mask;
};

class IdentityCheckTest : public testing::TestWithParam<IdentityCase> {};

TEST_P(IdentityCheckTest, SetsTheBitsOfTheFailedChecks) {
    const auto& param = GetParam();
    // The bridge starts with a volume, because the label check needs one and the partition step
    // that would make it is off.
    WorkerBench bench("MasterVolumes=E\n");
    auto& live = bench.live();
    live.EnPartition = live.EnFormat = live.EnRWTest = 0;
    bench.copy().EnSWCopy = bench.copy().EnFolderCompare = 0;
    bench.copy().EnCheckDiskName = 1;
    bench.copy().EnCheckHDDFwRev = 1;
    bench.copy().EnCheckVolLabel = 1;
    records::CopyText(live.DiskName, "QZ QZ416 Bridge");
    records::CopyText(live.HDDFwRev, "1.00");
    param.arrange(bench);

    bench.run();

    EXPECT_EQ(bench.record().verifyMask, param.mask);
    // A single bit is enough to fail the step.
    EXPECT_EQ(bench.record().verifyState, param.mask == 0 ? P : F);
}

// The label is compared from the live settings, although the switch for its check sits in the
// job's copy.
void WrongLabel(WorkerBench& b) {
    records::CopyText(b.live().VolumeLabel, "NOT THIS");
}

INSTANTIATE_TEST_SUITE_P(
    Checks, IdentityCheckTest,
    testing::Values(
        IdentityCase{"AllMatch", [](WorkerBench&) {}, 0},
        IdentityCase{"LabelAlone", WrongLabel, records::kVerifyVolumeLabel},
        // The expected label is empty, as the volume's is: a label that
        // cannot be read must not pass for it.
        IdentityCase{"LabelUnreadable",
                     [](WorkerBench& b) { b.world().volumes().failVolumeInformation(true); },
                     records::kVerifyVolumeLabel},
        // The other checks still run after a VID mismatch; the label check does not.
        IdentityCase{"VidAndAllButLabel",
                     [](WorkerBench& b) {
                         records::CopyText(b.live().VerifyVenderID, "FFFF");
                         records::CopyText(b.live().VerifyStringA, "Other maker");
                         records::CopyText(b.live().VerifyStringB, "Other product");
                         records::CopyText(b.live().DiskName, "Other disk");
                         records::CopyText(b.live().HDDFwRev, "9.99");
                         WrongLabel(b);
                     },
                     records::kVerifyVidPid | records::kVerifyManufacturer |
                         records::kVerifyProduct | records::kVerifyDiskName |
                         records::kVerifyDriveFirmware},
        IdentityCase{"PidOnly",
                     [](WorkerBench& b) { records::CopyText(b.live().VerifyProductID, "6a21"); },
                     records::kVerifyVidPid},
        // Hidden boxes switch their checks off.
        IdentityCase{"HiddenBoxes",
                     [](WorkerBench& b) {
                         // Both values are wrong and both checks are still enabled in the copy, so
                         // a mask of 0 shows that the checks were skipped and not that they
                         // passed.
                         records::CopyText(b.live().HDDFwRev, "9.99");
                         WrongLabel(b);
                         b.controls().hddFwRevCheckShown = false;
                         b.controls().volLabelCheckShown = false;
                     },
                     0}),
    [](const testing::TestParamInfo<IdentityCase>& info) { return info.param.name; });

TEST(PortWorkerTest, LabelCheckWithoutVolumeGivesUpAfterFiftyOneSeconds) {
    WorkerBench bench;
    // No volume exists before the partition step, so the label check has no drive letter to read
    // from.
    bench.copy().EnCheckVolLabel = 1;
    bench.run();
    EXPECT_EQ(bench.record().verifyMask, records::kVerifyNoDriveLetter);
    // 51 misses before the partition step, each followed by a wait.
    EXPECT_EQ(bench.host().views().at(1).verify, F);
    // The failed verification keeps the partition step from running, so these waits all belong to
    // the label check.
    EXPECT_EQ(Count(bench.sleeps(), 1000), 51u);
}

TEST(PortWorkerTest, IdentityVerificationOffStillPosts) {
    WorkerBench bench;
    bench.live().EnVenderCheck = 0;
    bench.live().EnPartition = bench.live().EnFormat = bench.live().EnRWTest = 0;
    bench.copy().EnSWCopy = bench.copy().EnFolderCompare = 0;
    bench.run();
    // The identity step posts even when it is off, which gives the second row. The other steps
    // that are off post nothing, so the end follows at once.
    const std::vector<PostView> expected = {
        {O, O, O, O, O, O, O, O, 5, 0},
        {O, O, O, O, O, O, O, O, 5, 0},
        {O, O, O, O, O, O, O, O, 100, 1},
    };
    EXPECT_EQ(bench.host().views(), expected);
}

constexpr std::uint64_t kBlock = 32ull * 1024 * 1024;  // the test file grows by 32 MiB blocks

TEST(PortWorkerTest, Usb3LinkRaisesTheMeasuredPassTo256MB) {
    WorkerBench bench("ChipType=19\n");
    // The set size stays at 2 MB, so the 256 MB of the measured pass come from the link. In blocks
    // of 32 MiB that makes 8.
    bench.live().EnUSB30Check = 1;
    bench.run();
    const auto record = bench.record();
    EXPECT_EQ(record.usb3Link, 1);
    EXPECT_EQ(record.usb3State, P);
    EXPECT_EQ(record.rwState, P);
    // The warm-up pass writes 2 MB (one block), the measured pass 256 MB.
    EXPECT_EQ(bench.world().volumes().writtenPerFile(),
              (std::vector<std::uint64_t>{kBlock, 8 * kBlock}));
}

TEST(PortWorkerTest, Usb2LinkMeasuresTheSetSize) {
    WorkerBench bench("ChipType=19\nUsb3Link=0\n");
    // With the check on, a USB 2.0 link fails the step before the read/write test, which is then
    // not made. The second bench leaves the check off to get a measurement over the same link.
    bench.live().EnUSB30Check = 1;
    bench.live().RWDataSize = 40;
    bench.run();
    EXPECT_EQ(bench.record().usb3Link, 0);
    EXPECT_EQ(bench.record().usb3State, F);
    EXPECT_EQ(bench.record().rwState, N);

    WorkerBench plain("ChipType=19\nUsb3Link=0\n");
    plain.live().RWDataSize = 40;
    plain.run();
    EXPECT_EQ(plain.record().rwState, P);
    // The set 40 MB do not fit one block of 32, so the measured pass writes two. The warm-up pass
    // keeps to one block whatever the set size.
    EXPECT_EQ(plain.world().volumes().writtenPerFile(),
              (std::vector<std::uint64_t>{kBlock, 2 * kBlock}));
}

// The lowest speeds accepted for reading and writing, and the state they should lead to. A
// threshold of 0 sets no demand.
struct ThresholdCase {
    std::int32_t read;
    std::int32_t write;
    StepState rw;
};

class SpeedThresholdTest : public testing::TestWithParam<ThresholdCase> {};

TEST_P(SpeedThresholdTest, JudgesEachThresholdOnItsOwn) {
    WorkerBench bench;
    // A millisecond between two reads of the counter: one 32 MiB block in
    // 1 ms is 32000 MiB/s.
    bench.world().clock().onCounterRead([&] { bench.world().virtualClock().advanceMs(1); });
    bench.copy().USBReadPerformance = GetParam().read;
    bench.copy().USBWritePerformance = GetParam().write;
    bench.run();
    // The speed is the same in each case, so the state depends on the thresholds alone.
    EXPECT_EQ(bench.record().rwState, GetParam().rw);
    // Measured and kept, judged or not.
    EXPECT_FLOAT_EQ(bench.record().readSpeed, 32000.0f);
    EXPECT_FLOAT_EQ(bench.record().writeSpeed, 32000.0f);
}

// One more than the measured speed. A threshold of exactly 32000 passes, so the limit itself is
// still good enough.
constexpr std::int32_t kAboveSpeed = 32001;
INSTANTIATE_TEST_SUITE_P(Thresholds, SpeedThresholdTest,
                         testing::Values(ThresholdCase{0, 0, P}, ThresholdCase{1, 1, P},
                                         ThresholdCase{32000, 32000, P},
                                         ThresholdCase{kAboveSpeed, 0, F},
                                         ThresholdCase{0, kAboveSpeed, F},
                                         ThresholdCase{kAboveSpeed, 1, F}));

TEST(PortWorkerTest, EraseFlashRestartsTheBridgeBeforeTheOtherSteps) {
    WorkerBench bench;
    bench.controls().eraseFlashTicked = true;
    bench.live().EnPartition = bench.live().EnFormat = bench.live().EnRWTest = 0;
    bench.copy().EnSWCopy = bench.copy().EnFolderCompare = 0;
    bench.run();
    // The firmware state is posted twice, as Running and then as Pass, before the identity check
    // begins. That check needs the bridge to be back from its restart.
    const std::vector<PostView> expected = {
        {O, O, O, O, O, O, O, O, 5, 0},   {R, O, O, O, O, O, O, O, 5, 0},
        {P, O, O, O, O, O, O, O, 5, 0},   {P, P, O, O, O, O, O, O, 5, 0},
        {P, P, O, O, O, O, O, O, 100, 1},
    };
    EXPECT_EQ(bench.host().views(), expected);
    EXPECT_EQ(bench.record().refound, 1);
}

TEST(PortWorkerTest, EraseFlashFailureGoesStraightToTheEnd) {
    WorkerBench bench;
    bench.controls().eraseFlashTicked = true;
    // The whole-chip erase: DF with the erase flags 3 in byte 1.
    bench.world().bridge("b1").faults().add(
        sim::FaultRule::On(0xDF).withByte(1, 0x03).checkCondition());
    bench.run();
    // Unlike a failure in a later step, this one leaves the other steps NotRun: the worker jumps
    // to the end without marking them.
    EXPECT_EQ(PostView::Of(bench.record()), (PostView{F, O, O, O, O, O, O, O, 100, -1}));
    // The start, the Running state and the end; the failure has no posting of its own.
    EXPECT_EQ(bench.host().posts(), 3);
}

TEST(PortWorkerTest, EraseFlashWithABridgeThatDoesNotComeBack) {
    // The restart takes longer than the wait set below allows. The erase itself succeeds, and the
    // step still fails because the bridge is not found again.
    WorkerBench bench("RestartMs=600000\n");
    bench.controls().eraseFlashTicked = true;
    bench.copy().MPResetWait = 2;
    bench.run();
    EXPECT_EQ(PostView::Of(bench.record()), (PostView{F, O, O, O, O, O, O, O, 100, -1}));
    EXPECT_EQ(bench.record().refound, 0);
}

TEST(PortWorkerTest, SeveralPortsRunAtOnce) {
    PortWorld world(Root(4) + Bridge("b1", "root:1") + Bridge("b2", "root:2") +
                    Bridge("b3", "root:3"));
    SoftwareImage image;
    LoadPattern();
    world.scanAndTieUp(3);
    // Made without a port index, since one host serves all three workers and their views would
    // mix.
    RecordingHost host;
    station::RunContext context = AllStepsContext();
    context.host = &host;
    const records::ProductionSettings copy = AllStepsCopy(image);

    std::vector<std::thread> workers;
    for (const char* name : {"b1", "b2", "b3"}) {
        auto job = std::make_unique<records::PortJob>();
        job->portIndex = world.portOf(name);
        job->settings = copy;
        // Each thread owns its job through the moved pointer. The context is passed by reference
        // and shared, so it has to outlive the joins below.
        workers.emplace_back(station::PortWorkerThreadProc, std::move(job), std::cref(context));
    }
    for (auto& worker : workers) {
        worker.join();
    }

    for (const char* name : {"b1", "b2", "b3"}) {
        EXPECT_EQ(PostView::Of(PortWorld::record(world.portOf(name))),
                  (PostView{O, P, O, P, P, P, P, P, 100, 1}))
            << name;
    }
    // Each port makes the 8 postings of the single-port run, 24 together, whatever the order in
    // which the threads come to them.
    EXPECT_EQ(host.posts(), 3 * 8);
    // No WorkerBench is used here, so the global pattern has to be reset by hand.
    disk::ResetRwPattern();
}

}  // namespace
