/*
 * Checks the production log byte by byte on real files in a simulated station folder, with a
 * virtual clock and recorded message boxes. The fixture creates the log folder and sets the time
 * before a test body runs. A test then fills a LogRun by hand, lets ProductionLog::SetUp pick the
 * day's file number and hands the run to WriteRun, or calls LogLine directly when only the columns
 * of one line matter. Files placed before SetUp decide the starting number, and files changed
 * after it decide what the next WriteRun does, so the order of these calls is part of each case.
 */
#include "station/production_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "records/fixed_text.h"
#include "station/station_paths.h"
#include "tests/station/station_world.h"

namespace {

namespace fs = std::filesystem;
using records::PortRecord;
using records::ProductionSettings;
using records::StepState;
using station::LogRun;
using station::ProductionLog;
using station_test::ReadFile;
using station_test::StationWorld;

// 2024-03-04 10:02:03 on the virtual clock (it starts at 09:00:00).
constexpr std::uint64_t kRunTimeMs = (62 * 60 + 3) * 1000;
// Date part of the file names, matching the virtual clock's day; the two must change together.
constexpr const char* kDay = "20240304";

// Only the identity and the two flags are filled in. Step states, speeds, verifyMask and result
// keep their defaults, which the log shows as "----" and "0.0/0.0", so a test sets just what it
// wants to see.
PortRecord Bridge(std::uint16_t vid, std::uint16_t pid, const char* serial) {
    PortRecord port;
    port.inUse = 1;
    port.isBridge = 1;
    port.chipType = 13;
    port.vid = vid;
    port.pid = pid;
    records::CopyText(port.manufacturer, "QZ Technology");
    records::CopyText(port.product, "QZ USB Bridge");
    records::CopyText(port.serial, serial);
    return port;
}

// Sets the nine states that have a column after the identity checks. The identity columns are not
// touched here, because they are worked out from verifyMask and the settings.
void SetSteps(PortRecord& port, StepState state) {
    for (StepState* step : {&port.partitionState, &port.formatState, &port.rwState,
                            &port.swCopyState, &port.folderCompareState, &port.firmwareState,
                            &port.eepromState, &port.usb3State, &port.firmwareCheckState}) {
        *step = state;
    }
}

class ProductionLogTest : public ::testing::Test {
  protected:
    // The clock has to move before a test calls ProductionLog::SetUp or LogLine, since file names
    // and time stamps are taken from it. A failed ASSERT here keeps the test body from running
    // without a log folder.
    void SetUp() override {
        ASSERT_TRUE(station::EnsureLogFolder());
        world.clock().advanceMs(kRunTimeMs);
    }
    fs::path LogFile(const char* name) const { return world.folder() / "log" / name; }
    std::string Header() const { return std::string(station::kLogHeader); }

    // A full file of the day (the size limit reached).
    void WriteFull(const char* name) {
        // 83000 bytes is the smallest size that counts as full: a file of 82999 still takes a run.
        world.write(fs::path("log") / name, std::string(83000, 'x'));
    }

    // Owns the folder, the clock and the recorded message boxes, so each test starts with its own.
    StationWorld world;
    ProductionSettings settings;
};

TEST_F(ProductionLogTest, FirstRunOfTheDayCreatesFile000WithTheHeaderAndOneLinePerBridge) {
    LogRun run;
    run.ports[0] = Bridge(0x1F3C, 0x6A21, "QZ0001");
    SetSteps(run.ports[0], StepState::Pass);
    run.ports[0].rwState = StepState::Unmatched;
    // One decimal is logged, rounded: 35.26 becomes 35.3 and 28.04 becomes 28.0.
    run.ports[0].readSpeed = 35.26f;
    run.ports[0].writeSpeed = 28.04f;
    run.ports[0].result = 1;
    run.ports[1].inUse = 1;  // a device that is no bridge gets no line
    run.ports[4] = Bridge(0x0abc, 0x0001, "QZ0002");
    // A failed step, one that does not apply and one still marked as running. The last two, like a
    // step that was not run, come out as "----".
    run.ports[4].partitionState = StepState::Fail;
    run.ports[4].formatState = StepState::NotApplicable;
    run.ports[4].rwState = StepState::Running;
    run.ports[4].result = -1;
    // The first line's number is TotalTestCount - activePortCount + 1, here 12 - 2 + 1 = 11, so
    // the two bridges get 000011 and 000012. The total must already include this run.
    run.activePortCount = 2;
    settings.TotalTestCount = 12;

    ProductionLog log = ProductionLog::SetUp();
    EXPECT_EQ(log.logIndex(), 0);
    EXPECT_EQ(log.currentLogFile(), LogFile("20240304_000.txt"));
    EXPECT_FALSE(fs::exists(log.currentLogFile()));  // set-up creates nothing
    ASSERT_TRUE(log.WriteRun(settings, run));

    // The numbers run without a gap although ports 1 to 3 lie between the two bridges, because
    // only logged ports advance them. Ids are written as four upper-case hex digits, so 0x0abc
    // becomes 0ABC.
    EXPECT_EQ(ReadFile(log.currentLogFile()),
              Header() +
                  "000011\t2024/03/04\t10:02:03\t1F3C / 6A21 / QZ Technology / QZ USB Bridge / "
                  "QZ0001\t----\t ----\t ----\t ----\t ----\t ----\t"
                  "Pass\tPass\tUnmatched\t35.3/28.0\tPass\tPass\tPass\tPass\tPass\tPass\tPass\r\n"
                  "000012\t2024/03/04\t10:02:03\t0ABC / 0001 / QZ Technology / QZ USB Bridge / "
                  "QZ0002\t----\t ----\t ----\t ----\t ----\t ----\t"
                  "Fail\t----\t----\t0.0/0.0\t----\t----\t----\t----\t----\t----\tFail\r\n");
    EXPECT_TRUE(world.boxes().empty());
}

// The six columns stand for VID/PID, manufacturer, product, disk name, volume label and drive
// firmware. EnVenderCheck is the master switch and by itself turns on the first three; each of the
// others also needs its own setting.
TEST_F(ProductionLogTest, IdentityCheckColumnsFollowTheSettingsAndTheWindowsBoxes) {
    struct Case {
        std::int32_t enVenderCheck, enCheckDiskName, enCheckVolLabel, enCheckHDDFwRev;
        bool volumeBoxUsable, firmwareBoxUsable;
        records::VerifyMask mask;
        const char* columns;
    };
    using namespace records;
    // The first row sets every mask bit with the master switch off and still expects six "----": a
    // check that was not made must not show as failed. In the last row both boxes are unusable, so
    // their two columns stay "----" in spite of the settings and the mask bits.
    const Case cases[] = {
        {0, 1, 1, 1, true, true, 0xFF, "----\t ----\t ----\t ----\t ----\t ----\t"},
        {1, 0, 0, 0, true, true, 0, "Pass\t Pass\t Pass\t ----\t ----\t ----\t"},
        {1, 1, 1, 1, true, true, kVerifyVidPid | kVerifyDiskName,
         "Fail\t Pass\t Pass\t Fail\t Pass\t Pass\t"},
        {1, 1, 1, 1, true, true, kVerifyManufacturer | kVerifyProduct | kVerifyVolumeLabel,
         "Pass\t Fail\t Fail\t Pass\t Fail\t Pass\t"},
        // No drive letter for the label check has no column of its own.
        {1, 1, 1, 1, true, true, kVerifyNoDriveLetter | kVerifyDriveFirmware,
         "Pass\t Pass\t Pass\t Pass\t Pass\t Fail\t"},
        {1, 1, 1, 1, false, false, kVerifyVolumeLabel | kVerifyDriveFirmware,
         "Pass\t Pass\t Pass\t Pass\t ----\t ----\t"},
    };
    const platform::LocalTime time = world.clock().localTime();
    for (const auto& c : cases) {
        LogRun run;
        run.ports[0] = Bridge(0x1F3C, 0x6A21, "S");
        run.ports[0].verifyMask = c.mask;
        run.controls.volLabelCheckShown = c.volumeBoxUsable;
        run.controls.hddFwRevCheckShown = c.firmwareBoxUsable;
        settings.EnVenderCheck = c.enVenderCheck;
        settings.EnCheckDiskName = c.enCheckDiskName;
        settings.EnCheckVolLabel = c.enCheckVolLabel;
        settings.EnCheckHDDFwRev = c.enCheckHDDFwRev;
        const std::string line = station::LogLine(settings, run, 0, 1, time);
        // The serial "S" ends the identity column, so the four characters of "/ S" and its tab are
        // skipped to land on the first check column.
        EXPECT_EQ(line.substr(line.find("/ S\t") + 4, std::string(c.columns).size()), c.columns)
            << line;
    }
}

TEST_F(ProductionLogTest, ProgrammedIdentityComesFromEachPortsJobNotTheWindowAfterTheRun) {
    // The programmed identity is logged with this switch and EnEEPROMUpdate both on; the VID, PID
    // and serial read from the port are then left out of the line.
    records::MPEEPROMToLog = 1;
    settings.EnEEPROMUpdate = 1;
    // The main window's values after the run's increments.
    records::CopyText(settings.VenderID, "AAAA");
    records::CopyText(settings.ProductID, "BBBB");
    records::CopyText(settings.StringA, "Window A");
    records::CopyText(settings.StringB, "Window B");
    // Copied before the overrides, so the jobs differ from the window only in the four texts set
    // below, and from each other only in StringA.
    ProductionSettings first = settings;
    records::CopyText(first.VenderID, "1F3C");
    records::CopyText(first.ProductID, "6A21");
    records::CopyText(first.StringA, "Maker 01");
    records::CopyText(first.StringB, "Disk");
    ProductionSettings second = first;
    records::CopyText(second.StringA, "Maker 02");

    LogRun run;
    run.ports[0] = Bridge(0x1111, 0x2222, "read serial");
    records::CopyText(run.ports[0].programmedSerial, "000000000007");
    run.ports[1] = Bridge(0x1111, 0x2222, "read serial");
    records::CopyText(run.ports[1].programmedSerial, "000000000008");
    run.ports[2] = Bridge(0x1111, 0x2222, "read serial");  // stopped at the maximum serial
    run.ports[2].eepromState = StepState::Fail;
    run.ports[2].result = -1;
    // The run holds plain pointers, so both jobs must outlive the calls below. Port 2 keeps a null
    // pointer, which makes its line fall back to the window's settings.
    run.jobSettings[0] = &first;
    run.jobSettings[1] = &second;
    run.activePortCount = 3;
    // With a total of 0 and three active ports the first number is 0 - 3 + 1 = -2. Negative
    // numbers keep six characters including the sign: -00002, -00001, 000000.
    settings.TotalTestCount = 0;  // the stopped port was never counted

    ProductionLog log = ProductionLog::SetUp();
    ASSERT_TRUE(log.WriteRun(settings, run));
    const std::string fill = "\t----\t ----\t ----\t ----\t ----\t ----\t";
    const std::string notRun = "----\t----\t----\t0.0/0.0\t----\t----\t----\t";
    // The third line shows the window's AAAA / BBBB and an empty serial: nothing was programmed
    // there, and the serial read from the device must not stand in for it.
    EXPECT_EQ(ReadFile(log.currentLogFile()),
              Header() + "-00002\t2024/03/04\t10:02:03\t1F3C / 6A21 / Maker 01 / Disk / " +
                  "000000000007" + fill + notRun + "----\t----\t----\t----\r\n" +
                  "-00001\t2024/03/04\t10:02:03\t1F3C / 6A21 / Maker 02 / Disk / 000000000008" +
                  fill + notRun + "----\t----\t----\t----\r\n" +
                  "000000\t2024/03/04\t10:02:03\tAAAA / BBBB / Window A / Window B / " + fill +
                  notRun + "Fail\t----\t----\tFail\r\n");

    // "Map to HDD String" logs the fixed manufacturer.
    run.controls.strA2DiskStrTicked = true;
    // The empty time is enough here because only the identity column is looked at.
    const std::string line = station::LogLine(settings, run, 0, 1, {});
    EXPECT_NE(line.find("\t1F3C / 6A21 / Quazent / Disk / 000000000007\t"), std::string::npos);
}

// Each tab, carriage return or line feed inside a device string is replaced by one space, so
// "SN\t01\r\n" ends in two spaces. Left in, they would shift the columns or split the port over
// two lines.
TEST_F(ProductionLogTest, TabsAndLineBreaksInDeviceStringsKeepOnePortOnOneLine) {
    LogRun run;
    run.ports[0] = Bridge(0x1F3C, 0x6A21, "SN\t01\r\n");
    records::CopyText(run.ports[0].manufacturer, "QZ\tTech");
    records::CopyText(run.ports[0].product, "Line\nBreak\rHere");
    const std::string line = station::LogLine(settings, run, 0, 1, {});
    EXPECT_EQ(line.substr(0, line.find("\t----")),
              "000001\t0000/00/00\t00:00:00\t1F3C / 6A21 / QZ Tech / Line Break Here / SN 01  ");
    // Twenty tabs separate 21 columns. The result comes last and is followed by the line end
    // instead of a tab.
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 20);
    EXPECT_EQ(line.find('\n'), line.size() - 1);
}

TEST_F(ProductionLogTest, StartsAtTheLastFileOfTheUnbrokenRowOrTheNextWhenItIsFull) {
    struct Case {
        std::vector<const char*> present;  // files of the day, "f" for a full one
        std::int32_t start;
    };
    // The row is counted from 000 up to the first gap, and a full last file moves the start one
    // on. With 000, 001 (full) and 003 present, the row ends at 001, so the start is 2, and 003 is
    // not considered.
    const Case cases[] = {
        {{}, 0},
        {{"000f"}, 1},
        {{"000", "001", "002", "003"}, 3},
        {{"000", "001", "002", "003f"}, 4},
        {{"000", "001", "003"}, 1},  // the number before the first gap
        {{"000", "001f", "003"}, 2},
    };
    for (const auto& c : cases) {
        // Files left from the previous case would lengthen its row.
        fs::remove_all(world.folder() / "log");
        fs::create_directories(world.folder() / "log");
        for (const std::string name : c.present) {
            const std::string file = std::string(kDay) + "_" + name.substr(0, 3) + ".txt";
            // A fourth character, the "f", asks for a full file; otherwise the file holds just the
            // header.
            world.write(fs::path("log") / file,
                        name.size() > 3 ? std::string(83000, 'x') : Header());
        }
        EXPECT_EQ(ProductionLog::SetUp().logIndex(), c.start) << c.present.size();
    }
    // Three digits are a minimum width, so numbers from 1000 on are not cut.
    EXPECT_EQ(ProductionLog::SetUp().FileOf(1000), LogFile("20240304_1000.txt"));
}

TEST_F(ProductionLogTest, MovesOnWhenTheFileIsFullAndAppendsToANextFileThatExists) {
    // One byte below the limit, so SetUp stays on 000.
    world.write("log/20240304_000.txt", std::string(82999, 'x'));
    ProductionLog log = ProductionLog::SetUp();
    ASSERT_EQ(log.logIndex(), 0);
    LogRun run;
    run.ports[0] = Bridge(0x1F3C, 0x6A21, "S");
    run.activePortCount = 1;
    settings.TotalTestCount = 1;
    // Number 1 follows from 1 - 1 + 1, and the clock stands still in this test, so the same text
    // is expected from all three runs.
    const std::string line = station::LogLine(settings, run, 0, 1, world.clock().localTime());

    // The size is looked at once per run: one run's lines may take 000 past the limit.
    ASSERT_TRUE(log.WriteRun(settings, run));
    EXPECT_EQ(fs::file_size(LogFile("20240304_000.txt")), 82999u + line.size());
    // The file is past the limit now, but the number moves only when the next run looks at the
    // size.
    EXPECT_EQ(log.logIndex(), 0);

    // Another station began 001 meanwhile: the next run appends to it, without a header.
    world.write("log/20240304_001.txt", Header() + "kept\r\n");
    ASSERT_TRUE(log.WriteRun(settings, run));
    EXPECT_EQ(log.logIndex(), 1);
    EXPECT_EQ(log.currentLogFile(), LogFile("20240304_001.txt"));
    EXPECT_EQ(ReadFile(LogFile("20240304_001.txt")), Header() + "kept\r\n" + line);

    // Full again: 002 does not exist and is created with the header.
    world.write("log/20240304_001.txt", std::string(83000, 'y'));
    ASSERT_TRUE(log.WriteRun(settings, run));
    EXPECT_EQ(ReadFile(LogFile("20240304_002.txt")), Header() + line);
}

// The name is fixed by SetUp, while each line takes the clock's time when it is written: 10:02:03
// plus 16 hours is 02:02:03 on the next day.
TEST_F(ProductionLogTest, KeepsTheNameOfTheDayTheProgramStartedOverMidnight) {
    ProductionLog log = ProductionLog::SetUp();
    world.clock().advanceMs(16ull * 3600 * 1000);  // 2024-03-05 02:02:03
    LogRun run;
    run.ports[0] = Bridge(0x1F3C, 0x6A21, "S");
    ASSERT_TRUE(log.WriteRun(settings, run));
    const auto text = ReadFile(LogFile("20240304_000.txt"));
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("\t2024/03/05\t02:02:03\t"), std::string::npos);
}

TEST_F(ProductionLogTest, AFileHeldOpenIsTriedSixMoreTimesThenReported) {
    fs::create_directories(LogFile("20240304_000.txt"));  // opens for no one
    ProductionLog log = ProductionLog::SetUp();
    // Dropped so that the counts below hold only the waits of WriteRun.
    world.clock().clearSleeps();
    LogRun run;
    run.ports[0] = Bridge(0x1F3C, 0x6A21, "S");
    EXPECT_FALSE(log.WriteRun(settings, run));
    // Six waits of 10 ms, one before each further try after the first open. The total being six as
    // well shows that no other wait is made.
    EXPECT_EQ(world.clock().sleepCount(10), 6u);
    EXPECT_EQ(world.clock().sleepCount(), 6u);
    ASSERT_EQ(world.boxes().size(), 1u);
    EXPECT_EQ(world.boxes()[0].text, "Fail to open/create log file!");
    EXPECT_EQ(world.boxes()[0].caption, "Error");
    EXPECT_EQ(world.boxes()[0].icon, platform::MessageIcon::Error);
    EXPECT_TRUE(world.boxes()[0].hasOwner);
}

TEST_F(ProductionLogTest, AFileThatCannotBeCreatedIsReported) {
    ProductionLog log = ProductionLog::SetUp();
    fs::remove_all(world.folder() / "log");
    // An ordinary file under the folder's name makes it impossible to create anything below it.
    // SetUp ran before the swap, so the failure falls in WriteRun.
    world.write("log", "a file where the folder was");
    LogRun run;
    run.ports[0] = Bridge(0x1F3C, 0x6A21, "S");
    EXPECT_FALSE(log.WriteRun(settings, run));
    EXPECT_EQ(world.messages(), std::vector<std::string>{"Fail to open/create log file!"});
    EXPECT_EQ(ReadFile(world.folder() / "log"), "a file where the folder was");
}

TEST_F(ProductionLogTest, AWriteThatFailsIsReportedAndLosesNothingAlreadyWritten) {
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full to stand for a full disk";
    }
    WriteFull("20240304_000.txt");
    const auto before = ReadFile(LogFile("20240304_000.txt"));
    // On Linux /dev/full opens normally and fails each write with "no space left", which reaches
    // the write error and not the open error of the tests above.
    fs::create_symlink("/dev/full", LogFile("20240304_001.txt"));  // every write: disk full
    ProductionLog log = ProductionLog::SetUp();
    ASSERT_EQ(log.logIndex(), 1);
    LogRun run;
    run.ports[0] = Bridge(0x1F3C, 0x6A21, "S");
    EXPECT_FALSE(log.WriteRun(settings, run));
    EXPECT_EQ(world.messages(), std::vector<std::string>{"Fail to open/create log file!"});
    EXPECT_EQ(ReadFile(LogFile("20240304_000.txt")), before);

    // When the next file is the one that fails, the full one stays as it was too.
    fs::remove(LogFile("20240304_001.txt"));
    // The link was removed first, since writing through it would go to the device. Now 001 is
    // full, so the same log object moves on to 002, which fails in its turn.
    world.write("log/20240304_001.txt", std::string(83000, 'y'));
    fs::create_symlink("/dev/full", LogFile("20240304_002.txt"));
    EXPECT_FALSE(log.WriteRun(settings, run));
    EXPECT_EQ(fs::file_size(LogFile("20240304_001.txt")), 83000u);
    // The failed write must not have replaced the link with a file of its own.
    EXPECT_TRUE(fs::is_symlink(LogFile("20240304_002.txt")));
}

}  // namespace
