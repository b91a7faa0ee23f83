// The format step: the file-system table and its guard, the system path
// under PortResetLock with its retries, the never-reported completion, the
// label retries, FAT32 through the station's own formatter on all ports at
// once, the read-back and its error codes, all on the virtual clock.
#include "disk/volume_formatter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "platform/sim/file_system_probe.h"
#include "records/run_locks.h"
#include "tests/disk/fat32_world.h"
#include "tests/support/thread_gate.h"

namespace {

using disk_test::Fat32World;
using sim::DiskFault;
using sim::DiskService;
using sim::FormatOutcome;
using sim::FormatterSpec;
using ::testing::Contains;
using ::testing::ElementsAre;

// Positions in the file-system table, passed as the fourth argument of FormatVolume. NTFS and
// exFAT go through the system formatter, FAT32 through the station's own.
constexpr int kNtfs = 0;
constexpr int kFat32 = 1;
constexpr int kExFat = 2;
constexpr std::uint64_t kVolumeSectors = 2097152;  // 1 GiB

// The root of one port's volume in station form, a letter with ":\"; index picks the volume in a
// world with several ports.
std::string Root(const Fat32World& world, std::size_t index = 0) {
    return std::string(1, world.letter(index)) + ":\\";
}

// The outcome of each system formatter call so far, oldest first. FAT32 formats leave no entry, as
// they do not use that formatter.
std::vector<FormatOutcome> Outcomes(Fat32World& world) {
    std::vector<FormatOutcome> outcomes;
    for (const auto& call : world.world().formatterPlan().calls()) {
        outcomes.push_back(call.outcome);
    }
    return outcomes;
}

// A file on the volume, to see it go.
std::filesystem::path PutFile(Fat32World& world) {
    const auto file = world.platform().volumes().hostPath(Root(world) + "old.txt");
    // The temporary stream closes at the end of the statement, so no open file stands in the way
    // of the format that follows.
    std::ofstream(*file) << "left over";
    return *file;
}

// ---- The file-system table ----

TEST(FormatVolume, RefusesAFileSystemOutsideTheTableBeforeAnyWork) {
    Fat32World world(kVolumeSectors);
    // -1 and 3 lie just outside the valid 0 to 2. A guard on the upper end alone would let -1
    // through to index the table.
    for (const int index : {-1, 3, 255}) {
        EXPECT_EQ(disk::FormatVolume(Root(world).c_str(), 1, "L", index, 0), -1) << index;
    }
    EXPECT_TRUE(world.world().formatterPlan().calls().empty());
    EXPECT_TRUE(world.services().empty());
    EXPECT_TRUE(world.clock().sleeps().empty());
}

TEST(FormatVolume, FormatsFat32WithoutTheSystemFormatter) {
    Fat32World world(kVolumeSectors);
    // With the system formatter switched off, a result of 0 can only come from the station's own
    // FAT32 path.
    world.world().formatterPlan().setAvailable(false);
    const auto old = PutFile(world);

    EXPECT_EQ(disk::FormatVolume(Root(world).c_str(), 1, "USB Disk", kFat32, 0), 0);

    const auto info = world.platform().volumes().volumeInformation(world.letter());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->fileSystemName, "FAT32");
    EXPECT_EQ(info->label, "USB Disk");
    // A FAT32 boot sector holds the volume's serial number at byte 67, so this compares what the
    // platform reports with what was written to the disk.
    EXPECT_EQ(info->serialNumber, disk_test::Le32(world.volumeSector(0), 67));
    EXPECT_FALSE(std::filesystem::exists(old));
    const auto space = world.platform().volumes().freeSpace(world.letter());
    ASSERT_TRUE(space);
    // The world counts the whole partition as free on an empty volume, with nothing taken off for
    // the FAT32 structures.
    EXPECT_EQ(space->totalFreeBytes, world.partitionBytes());
    EXPECT_TRUE(world.world().formatterPlan().calls().empty());
    EXPECT_FSCK_CLEAN(world);
}

TEST(FormatVolume, EmptiesAFullVolume) {
    Fat32World world(kVolumeSectors);
    const auto full = world.platform().volumes().hostPath(Root(world) + "full.bin");
    std::ofstream(*full).close();
    std::filesystem::resize_file(*full, world.partitionBytes());  // sparse on the host
    // Makes sure that the volume really is full; otherwise the free space found after the format
    // would prove nothing.
    ASSERT_EQ(world.platform().volumes().freeSpace(world.letter())->totalFreeBytes, 0u);

    EXPECT_EQ(disk::FormatVolume(Root(world).c_str(), 1, "L", kFat32, 0), 0);

    EXPECT_FALSE(std::filesystem::exists(*full));
    EXPECT_EQ(world.platform().volumes().freeSpace(world.letter())->totalFreeBytes,
              world.partitionBytes());
}

struct SystemCase {
    int index;
    const char* fileSystem;
};

class SystemFormats : public ::testing::TestWithParam<SystemCase> {};

TEST_P(SystemFormats, GiveTheVolumeItsFileSystemLabelAndNoFiles) {
    Fat32World world(kVolumeSectors);
    const auto old = PutFile(world);
    const auto before = world.platform().volumes().volumeInformation(world.letter());

    // The last argument is the cluster size in bytes and has to reach the formatter unchanged, as
    // clusterBytes checks below.
    EXPECT_EQ(disk::FormatVolume(Root(world).c_str(), 1, "Station", GetParam().index, 4096), 0);

    const auto calls = world.world().formatterPlan().calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].request.root, Root(world));
    EXPECT_EQ(calls[0].request.fileSystem, GetParam().fileSystem);
    EXPECT_EQ(calls[0].request.label, "Station");
    EXPECT_EQ(calls[0].request.clusterBytes, 4096u);
    EXPECT_TRUE(calls[0].request.quick);
    const auto info = world.platform().volumes().volumeInformation(world.letter());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->fileSystemName, GetParam().fileSystem);
    EXPECT_EQ(info->label, "Station");
    // A new serial number shows that the volume was formatted and not merely emptied and given a
    // label.
    EXPECT_NE(info->serialNumber, before->serialNumber);
    EXPECT_FALSE(std::filesystem::exists(old));
    // Whoever reads the partition later finds the same file system.
    EXPECT_EQ(sim::ProbeFileSystem(world.volumeSector(0)).name, GetParam().fileSystem);
}

// FAT32 is left out because it makes no system formatter call, and the test expects exactly one.
INSTANTIATE_TEST_SUITE_P(FileSystems, SystemFormats,
                         ::testing::Values(SystemCase{kNtfs, "NTFS"}, SystemCase{kExFat, "exFAT"}));

TEST(FormatVolume, FailsTheSystemPathWhenThereIsNoSystemFormatter) {
    Fat32World world(kVolumeSectors);
    world.world().formatterPlan().setAvailable(false);
    EXPECT_EQ(disk::FormatVolume(Root(world).c_str(), 1, "L", kNtfs, 0), -1);
    EXPECT_EQ(disk::FormatVolume(Root(world).c_str(), 1, "L", kExFat, 0), -1);
    // Without a system formatter a further try cannot help, so the step gives up at once instead
    // of pausing and retrying.
    EXPECT_TRUE(world.clock().sleeps().empty());
}

// ---- Retries of the system path ----

TEST(FormatVolume, TriesASystemFormatOncePlusTheRetryCountOneSecondApart) {
    Fat32World world(kVolumeSectors);
    records::FormatRetryCount = 10;  // two active ports
    world.world().formatterPlan().failNext(FormatterSpec::kAlways);

    EXPECT_EQ(disk::FormatVolume(Root(world).c_str(), 1, "L", kNtfs, 0), -1);

    // The first try and ten retries make 11 calls. The pauses lie between the tries, so there are
    // only 10 and none follows the last failure.
    EXPECT_EQ(world.world().formatterPlan().calls().size(), 11u);
    EXPECT_EQ(world.clock().sleeps(), std::vector<std::uint32_t>(10, 1000));
    EXPECT_THAT(world.debugLines(), Contains("First Format " + Root(world)));
    EXPECT_EQ(world.world().formatterPlan().labelChanges(), 0u);  // no label without a format
}

TEST(FormatVolume, StopsRetryingAtTheFirstReportedSuccess) {
    Fat32World world(kVolumeSectors);
    // The first two calls report a failure and the third is carried out, although more retries
    // would be left.
    world.world().formatterPlan().failNext(2);

    EXPECT_EQ(disk::FormatVolume(Root(world).c_str(), 1, "L", kNtfs, 0), 0);

    EXPECT_THAT(Outcomes(world),
                ElementsAre(FormatOutcome::ReportsFailure, FormatOutcome::ReportsFailure,
                            FormatOutcome::Formatted));
    EXPECT_EQ(world.clock().sleeps(), std::vector<std::uint32_t>(2, 1000));
}

TEST(FormatVolume, CountsAFormatThatNeverReportsCompletionAsFailed) {
    Fat32World world(kVolumeSectors);
    // The formatter returns without reporting either success or failure. Were that silence taken
    // for success, the step would return 0 after its first call.
    world.world().formatterPlan().setNeverDone(true);

    EXPECT_EQ(disk::FormatVolume(Root(world).c_str(), 1, "L", kExFat, 0), -1);

    // This test sets no retry count, so the usual five apply: 1 + 5 calls with 5 pauses between
    // them.
    EXPECT_EQ(world.world().formatterPlan().calls().size(), 6u);
    EXPECT_EQ(world.clock().sleeps(), std::vector<std::uint32_t>(5, 1000));
}

TEST(FormatVolume, FailsAVolumeSomeoneHoldsOpenOnTheSystemPath) {
    Fat32World world(kVolumeSectors);
    auto& io = world.platform().deviceIo();
    // A handle open on the volume makes the system formatter refuse the format. It stays open
    // until the checks are done, so the retries meet the same refusal.
    const auto held = io.open(world.volumePath().c_str(), platform::DeviceAccess::Read, nullptr);
    const auto old = PutFile(world);

    EXPECT_EQ(disk::FormatVolume(Root(world).c_str(), 1, "L", kNtfs, 0), -1);

    EXPECT_THAT(Outcomes(world), ::testing::Each(FormatOutcome::Refused));
    EXPECT_TRUE(std::filesystem::exists(old));
    io.close(held);
}

// ---- The label of the system path ----

TEST(FormatVolume, LetsALabelGoThatCannotBeSetAfterItsRetries) {
    Fat32World world(kVolumeSectors);
    world.world().formatterPlan().failLabels(FormatterSpec::kAlways);

    // The label is not essential: the format succeeded, so the result is 0 even though no attempt
    // to set the label did.
    EXPECT_EQ(disk::FormatVolume(Root(world).c_str(), 1, "Station", kNtfs, 0), 0);

    EXPECT_EQ(world.world().formatterPlan().labelChanges(), 6u);  // 1 + N
    EXPECT_EQ(world.clock().sleeps(), std::vector<std::uint32_t>(5, 1000));
    const auto lines = world.debugLines();
    // The debug lines number the attempts from 0, so the five looked for here run from "0 Label"
    // to "4 Label".
    for (int attempt = 0; attempt < 5; ++attempt) {
        EXPECT_THAT(lines, Contains(std::to_string(attempt) + " Label"));
    }
}

TEST(FormatVolume, SetsTheLabelOnTheFirstTryThatTakesIt) {
    Fat32World world(kVolumeSectors);
    world.world().formatterPlan().failLabels(2);
    // The formatter's own label is refused as well: only the step's setting counts.
    EXPECT_EQ(disk::FormatVolume(Root(world).c_str(), 1, "Station", kNtfs, 0), 0);
    // Two refused settings and the one that is taken, with a pause after each refusal and none
    // after the success.
    EXPECT_EQ(world.world().formatterPlan().labelChanges(), 3u);
    EXPECT_EQ(world.clock().sleeps(), std::vector<std::uint32_t>(2, 1000));
    EXPECT_EQ(world.platform().volumes().volumeInformation(world.letter())->label, "Station");
}

// ---- FAT32 retries ----

TEST(FormatVolume, CallsFat32TheRetryCountTimesWithAPauseAfterEach) {
    Fat32World world(kVolumeSectors);
    world.io().diskFaults().add(DiskFault::On(DiskService::LockVolume).always());

    EXPECT_EQ(disk::FormatVolume(Root(world).c_str(), 1, "L", kFat32, 0), -1);

    // Here the retry count is the total number of calls, five and not 1 + 5 as on the system path.
    // A pause follows the last failure too, so there are as many pauses as calls. Each call ends
    // at the volume lock, which makes the lock requests a count of the calls.
    EXPECT_EQ(world.io().diskCalls().calls(DiskService::LockVolume).size(), 5u);
    EXPECT_EQ(world.clock().sleeps(), std::vector<std::uint32_t>(5, 1000));
}

TEST(FormatVolume, RecoversFromAFailedFat32Call) {
    Fat32World world(kVolumeSectors);
    // Only the first write fails. The second FAT32 call starts the format afresh, which leaves a
    // single pause.
    world.io().diskFaults().add(DiskFault::On(DiskService::WriteAt).nth(1));

    EXPECT_EQ(disk::FormatVolume(Root(world).c_str(), 1, "Second", kFat32, 0), 0);

    EXPECT_EQ(world.clock().sleeps(), std::vector<std::uint32_t>(1, 1000));
    EXPECT_EQ(world.platform().volumes().volumeInformation(world.letter())->label, "Second");
}

TEST(FormatVolume, CutsAFat32LabelToElevenCharacters) {
    Fat32World world(kVolumeSectors);
    EXPECT_EQ(disk::FormatVolume(Root(world).c_str(), 1, "A Label Far Too Long", kFat32, 0), 0);
    // "A Label Far" is 11 characters with its spaces, as much as the FAT label field holds. A
    // longer label is cut and does not make the format fail.
    EXPECT_EQ(world.platform().volumes().volumeInformation(world.letter())->label, "A Label Far");
}

// ---- Locks ----

TEST(FormatVolume, HoldsPortResetLockAroundTheSystemPathOnly) {
    Fat32World world(kVolumeSectors);
    // The test thread stands in for another port and takes the lock before either format starts.
    std::unique_lock held(records::PortResetLock);

    // FAT32 takes no lock: it finishes while another port holds it.
    auto fat32 = std::async(std::launch::async, [&] {
        return disk::FormatVolume(Root(world).c_str(), 1, "L", kFat32, 0);
    });
    // The wait has a limit so that a FAT32 format that did ask for the lock would show as a failed
    // check and not block the test here for good.
    const bool fat32Finished =
        fat32.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    support::Count ntfsStarted;
    auto ntfs = std::async(std::launch::async, [&] {
        ntfsStarted.add();
        return disk::FormatVolume(Root(world).c_str(), 1, "L", kNtfs, 0);
    });
    // Room for the NTFS format to reach the formatter, which only a format
    // that ignores the lock does.
    ntfsStarted.waitFor(1);
    ntfs.wait_for(support::kHeldOffWindow);
    // Read while the lock is still held. Together with the count of 1 at the end it shows that the
    // NTFS format waited and then went ahead.
    const auto callsWhileHeld = world.world().formatterPlan().calls().size();
    // Must come before the checks: get() waits for the thread, as does the destructor of a future
    // from std::async, and the NTFS format cannot end while the lock is held. held is declared
    // before the futures and so destroyed after them; leaving the test above this line would
    // therefore hang.
    held.unlock();

    EXPECT_TRUE(fat32Finished);
    EXPECT_EQ(fat32.get(), 0);
    EXPECT_EQ(callsWhileHeld, 0u);
    EXPECT_EQ(ntfs.get(), 0);
    EXPECT_EQ(world.world().formatterPlan().calls().size(), 1u);
}

// Another port's restart or format may go on while this one waits a second
// between tries; each call of the system formatter still runs alone.
TEST(FormatVolume, LetsPortResetLockGoWhileItPausesBetweenTries) {
    Fat32World world(kVolumeSectors);
    world.world().formatterPlan().failNext(2);
    world.world().formatterPlan().failLabels(2);
    int heldDuringPause = 0;
    world.clock().onSleep([&](std::uint32_t) {
        // The lock is tried from a thread of its own. If it were held, the pausing thread would be
        // the owner, and trying a plain mutex again on its owner's thread is undefined, while a
        // recursive one would look free.
        const bool free = std::async(std::launch::async, [] {
                              const bool taken = records::PortResetLock.try_lock();
                              if (taken) {
                                  records::PortResetLock.unlock();
                              }
                              return taken;
                          }).get();
        heldDuringPause += free ? 0 : 1;
    });

    EXPECT_EQ(disk::FormatVolume(Root(world).c_str(), 1, "Station", kNtfs, 0), 0);

    // Two failed formats and two refused labels give four pauses, so both retry loops are covered
    // by the check on the lock.
    EXPECT_EQ(world.clock().sleeps(), std::vector<std::uint32_t>(4, 1000));
    EXPECT_EQ(heldDuringPause, 0);
}

TEST(FormatVolume, FormatsFat32OnSeveralPortsAtOnce) {
    constexpr std::size_t kPorts = 3;
    Fat32World world(kVolumeSectors, 512, kPorts);
    std::vector<std::future<int>> results;
    for (std::size_t i = 0; i < kPorts; ++i) {
        // The async policy gives each port a thread of its own; under the default policy a format
        // could be put off until get() and the ports might run one after another. i is captured by
        // value because the loop moves on.
        results.push_back(std::async(std::launch::async, [&, i] {
            return disk::FormatVolume(Root(world, i).c_str(), 1, "L", kFat32, 0);
        }));
    }
    for (auto& result : results) {
        EXPECT_EQ(result.get(), 0);
    }
}

// ---- The root ----

TEST(FormatVolume, UsesOnlyTheDriveOfTheRoot) {
    Fat32World world(kVolumeSectors);
    // Only the letter and the colon count: the 300 characters and the folder behind them are
    // dropped, and the formatter is given the plain root.
    const std::string longRoot = Root(world) + std::string(300, 'x') + "\\folder";
    EXPECT_EQ(disk::FormatVolume(longRoot.c_str(), 1, "L", kNtfs, 0), 0);
    EXPECT_EQ(world.world().formatterPlan().calls().at(0).request.root, Root(world));

    // A lower-case letter and a root without its backslash name the same drive.
    const std::string lower(1, static_cast<char>(std::tolower(world.letter())));
    EXPECT_EQ(disk::FormatVolume((lower + ":").c_str(), 1, "L", kFat32, 0), 0);

    // An empty root, a letter without a colon, a digit in place of the letter and a device path
    // all fail, as does a null pointer.
    for (const char* bad : {"", "E", "1:\\", "\\\\.\\E:"}) {
        EXPECT_EQ(disk::FormatVolume(bad, 1, "L", kNtfs, 0), -1) << bad;
    }
    EXPECT_EQ(disk::FormatVolume(nullptr, 1, "L", kNtfs, 0), -1);
    // Still the one call of the first format: FAT32 makes none, and the bad roots are turned away
    // before the formatter is reached.
    EXPECT_EQ(world.world().formatterPlan().calls().size(), 1u);
}

TEST(FormatVolume, NeverFormatsTheSystemVolume) {
    Fat32World world(kVolumeSectors);
    EXPECT_EQ(disk::FormatVolume("C:\\", 1, "L", kNtfs, 0), -1);
    EXPECT_THAT(Outcomes(world), ::testing::Each(FormatOutcome::Refused));
    EXPECT_EQ(disk::FormatVolume("C:\\", 1, "L", kFat32, 0), -1);
    // Read after both attempts, so it covers the station's own FAT32 path as well, which has no
    // system formatter to refuse the drive.
    EXPECT_EQ(world.platform().volumes().volumeInformation('C')->fileSystemName, "NTFS");
}

// ---- The read-back ----

// The volume service of the world, but for the reads a test makes fail.
class FlakyVolumes final : public platform::Volumes {
  public:
    explicit FlakyVolumes(platform::Volumes& real) : real_(real) {}
    int failInformationRead = 0;  // 1-based; 0: none
    bool failFreeSpace = false;

    std::uint32_t driveMask() override { return real_.driveMask(); }
    platform::DriveType driveType(char letter) override { return real_.driveType(letter); }
    std::string systemDirectory() override { return real_.systemDirectory(); }
    std::optional<platform::VolumeInformation> volumeInformation(char letter) override {
        // Each read is counted, whether or not one is to fail. The first read is number 1, so a
        // setting of 0 never matches.
        if (++informationReads_ == failInformationRead) {
            return std::nullopt;
        }
        return real_.volumeInformation(letter);
    }
    platform::CallOutcome setLabel(char letter, const std::string& label) override {
        return real_.setLabel(letter, label);
    }
    std::optional<platform::FreeSpace> freeSpace(char letter) override {
        return failFreeSpace ? std::nullopt : real_.freeSpace(letter);
    }
    std::optional<std::filesystem::path> hostPath(const std::string& path) override {
        return real_.hostPath(path);
    }
    std::unique_ptr<platform::UncachedFile> openUncached(const std::filesystem::path& file,
                                                         platform::UncachedOpen how) override {
        return real_.openUncached(file, how);
    }

  private:
    // Borrowed, not owned: the real service must live as long as this wrapper.
    platform::Volumes& real_;
    int informationReads_ = 0;
};

// Hands out the simulated platform's own services, except for volumes(), where callers get the
// wrapper whose reads can be made to fail. It holds a reference to the simulated platform, which
// must outlive it.
class FlakyPlatform final : public platform::Platform {
  public:
    explicit FlakyPlatform(sim::SimPlatform& real) : real_(real), volumes_(real.volumes()) {}
    FlakyVolumes& flakyVolumes() { return volumes_; }

    platform::DeviceIo& deviceIo() override { return real_.deviceIo(); }
    platform::DeviceTree& deviceTree() override { return real_.deviceTree(); }
    platform::UsbHubs& usbHubs() override { return real_.usbHubs(); }
    platform::Volumes& volumes() override { return volumes_; }
    platform::SystemFormatter& systemFormatter() override { return real_.systemFormatter(); }
    platform::System& system() override { return real_.system(); }
    platform::Clock& clock() override { return real_.clock(); }
    platform::DeviceEvents& deviceEvents() override { return real_.deviceEvents(); }

  private:
    sim::SimPlatform& real_;
    FlakyVolumes volumes_;
};

struct ReadBackCase {
    const char* name;
    int failInformationRead;
    bool failFreeSpace;
    // The code tells which read failed: -4 for the first read of the volume information, -5 for
    // the free space, -6 for the second read of the information, and 0 when all of them work.
    int result;
};

// Each case runs for NTFS and for FAT32, since both paths must end in the same read-back with the
// same codes.
class ReadBack : public ::testing::TestWithParam<std::tuple<ReadBackCase, int>> {};

TEST_P(ReadBack, NamesTheReadThatFailed) {
    const auto& [c, index] = GetParam();
    Fat32World world(kVolumeSectors);
    FlakyPlatform flaky(world.platform());
    // The wrapper is new, so read number 1 is the first one FormatVolume makes. The cases rely on
    // neither format path reading the volume information before the read-back; an earlier read
    // would shift the numbers.
    flaky.flakyVolumes().failInformationRead = c.failInformationRead;
    flaky.flakyVolumes().failFreeSpace = c.failFreeSpace;
    // FormatVolume takes no platform argument and works with the installed one, so the wrapper has
    // to be in place before the call.
    platform::install(&flaky);

    EXPECT_EQ(disk::FormatVolume(Root(world).c_str(), 1, "L", index, 0), c.result);

    // Puts the world's platform back while flaky still exists. flaky is declared after the world
    // and destroyed before it, so the installed pointer would otherwise dangle during the world's
    // teardown.
    platform::install(&world.platform());
}

INSTANTIATE_TEST_SUITE_P(
    Codes, ReadBack,
    ::testing::Combine(::testing::Values(ReadBackCase{"AllRead", 0, false, 0},
                                         ReadBackCase{"Information", 1, false, -4},
                                         ReadBackCase{"Size", 0, true, -5},
                                         ReadBackCase{"InformationAgain", 2, false, -6}),
                       ::testing::Values(kNtfs, kFat32)),
    [](const auto& info) {
        // Gives names such as Size_Ntfs. GoogleTest requires them to be unique within the suite
        // and made of letters, digits and underscores, so the file system has to be part of the
        // name.
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == kNtfs ? "_Ntfs" : "_Fat32");
    });

}  // namespace
