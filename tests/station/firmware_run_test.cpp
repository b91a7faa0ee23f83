// Whole production runs with every step on, the firmware check and both
// updates included: twenty ports of each group of chip families that one
// firmware file fits, a clone product's run whose bridges restart together,
// and one port of twenty failing in its programming while the others pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "records/fixed_text.h"
#include "records/port_record.h"
#include "records/production_settings.h"
#include "records/run_locks.h"
#include "tests/station/run_station.h"
#include "tests/support/temporary_folder.h"
#include "tests/support/world_text.h"
#include "tools/fwmaker/fwmaker.h"

namespace {

using records::PortRecord;
using records::StepState;
using run_test::BridgeName;
using run_test::Bridges;
using run_test::RunStation;
using station::RunOutcome;
using Bytes = std::vector<std::uint8_t>;

constexpr int kPorts = 20;

// What a port's record shows of the programming steps.
struct Programmed {
    StepState check, eeprom, firmware;
    std::int32_t result;
    static Programmed Of(const PortRecord& r) {
        return {r.firmwareCheckState, r.eepromState, r.firmwareState, r.result};
    }
    bool operator==(const Programmed&) const = default;
};
void PrintTo(const Programmed& p, std::ostream* out) {
    const auto n = [](StepState s) { return static_cast<int>(s); };
    *out << "{check " << n(p.check) << " ee " << n(p.eeprom) << " fw " << n(p.firmware)
         << " result " << p.result << "}";
}

constexpr StepState F = StepState::Fail;
constexpr StepState O = StepState::NotRun;
constexpr StepState P = StepState::Pass;

// A group of chip families that one firmware file fits: the ports take the
// chip types in turn, and each bridge's flash holds the file from load on,
// where the check reads it.
struct FamilyGroup {
    std::string name;
    std::vector<int> chipTypes;
    std::function<Bytes()> file;
    std::uint32_t heldAt = 0;  // where the flash holds the file
    bool checked = true;       // the firmware check runs
    std::string keys;          // more keys of every bridge
};
FamilyGroup Group(std::string name, std::vector<int> chipTypes, std::function<Bytes()> file,
                  std::uint32_t heldAt = 0, bool checked = true, std::string keys = "") {
    return {std::move(name), std::move(chipTypes), std::move(file), heldAt,
            checked,         std::move(keys)};
}
void PrintTo(const FamilyGroup& g, std::ostream* out) {
    *out << g.name;
}

// A chip type 9 file without its own configuration area, small enough to go
// behind the area the flash keeps.
Bytes Chip9File() {
    Bytes file = fwmaker::MakeFirmwareFile(9, "6281");
    file.resize(28 * 1024);
    return file;
}

// The flash images the bridges load (FlashImage): "flash.bin" holds the
// group's file where the check reads it, "foreign.bin" the same with one
// firmware byte changed, the firmware of another build.
class FlashImages {
  public:
    explicit FlashImages(const FamilyGroup& group) {
        Bytes flash(group.heldAt, 0xFF);
        const Bytes file = group.file();
        flash.insert(flash.end(), file.begin(), file.end());
        folder_.write("flash.bin", std::string(flash.begin(), flash.end()));
        flash[group.heldAt + file.size() / 4] ^= 0xFF;
        folder_.write("foreign.bin", std::string(flash.begin(), flash.end()));
    }
    const std::filesystem::path& folder() const { return folder_.path(); }

  private:
    support::TemporaryFolder folder_{"qz-flash-images-"};
};

// The keys of each port's bridge. The faulty bridge's own firmware keys
// (FlashImage, Firmware) take the place of the group's image.
std::map<int, std::string> ChipsOf(const FamilyGroup& group, int faulty = 0,
                                   const std::string& faultKeys = "") {
    const bool ownFirmware =
        support::SetsKey(faultKeys, "FlashImage") || support::SetsKey(faultKeys, "Firmware");
    std::map<int, std::string> extras;
    for (int n = 1; n <= kPorts; ++n) {
        const int chipType =
            group.chipTypes[static_cast<std::size_t>(n - 1) % group.chipTypes.size()];
        const bool faultyPort = n == faulty;
        extras[n] = "ChipType=" + std::to_string(chipType) + "\n" + group.keys +
                    (faultyPort && ownFirmware ? "" : "FlashImage=flash.bin\n") +
                    (faultyPort ? faultKeys : "");
    }
    return extras;
}

// Every step on, the firmware steps too, with the group's file.
void EveryStepWithFirmware(RunStation& world, const FamilyGroup& group, const Bytes& file) {
    auto& s = world.settings();
    s.EnCheckDiskName = 0;  // the chips name themselves in INQUIRY
    s.EnFWCheck = group.checked ? 1 : 0;
    s.EnFWUpdate = 1;
    s.EnEEPROMUpdate = 1;
    s.MPResetWait = 5;
    const auto path = world.WriteFile("fw.bin", std::string(file.begin(), file.end()));
    records::CopyText(s.FwFileName, path.string());
}

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

const FamilyGroup kNewest921 = Group(
    "Newest921", {21}, [] { return fwmaker::MakeImage256K("921", false); }, 0, true,
    "FirmwareVersion=3.0.1.2.3\n");
// Two different banks, the second carrying the clone mark.
const FamilyGroup kClone921 = Group(
    "Clone921", {21}, [] { return fwmaker::MakeImage256K("921", true); }, 0, true,
    "FirmwareVersion=3.0.1.2.3\n");

const FamilyGroup kGroups[] = {
    Group("Spi416", {4, 16}, [] { return fwmaker::MakeFirmwareFile(4, "4160"); }),
    Group("Spi628", {9}, Chip9File, 4096),
    Group("Newer632", {11, 12}, [] { return fwmaker::MakeFirmwareFile(12, "6321"); }),
    Group("Newer857", {13}, [] { return fwmaker::MakeFirmwareFile(13, "8571"); }),
    Group("Newer845", {19}, [] { return fwmaker::MakeFirmwareFile(19, "8451"); }),
    Group("Newer939", {20}, [] { return fwmaker::MakeFirmwareFile(20, "9391"); }),
    kNewest921,
    Group("Wb949", {25}, [] { return fwmaker::MakeFirmwareFile(25, "949"); }),
    Group("Parallel413", {26, 31}, [] { return fwmaker::FirmwareBody(0x8000, 26); }),
};

class FamilyRunTest : public testing::TestWithParam<FamilyGroup> {};

TEST_P(FamilyRunTest, TwentyPortsRunEveryStepAndPass) {
    const FamilyGroup& group = GetParam();
    const FlashImages images(group);
    RunStation world(Bridges(kPorts, ChipsOf(group)), "", support::kVirtualClock, images.folder());
    EveryStepWithFirmware(world, group, group.file());

    EXPECT_EQ(world.Execute(), RunOutcome::Finished);

    const Programmed expected = {group.checked ? P : O, P, P, 1};
    for (int n = 1; n <= kPorts; ++n) {
        const PortRecord record = RunStation::Record(RunStation::PortOf(n));
        EXPECT_EQ(Programmed::Of(record), expected) << BridgeName(n);
        EXPECT_EQ(record.swCopyState, P) << BridgeName(n);
    }
    EXPECT_EQ(world.messages(), std::vector<std::string>{});
    const auto lines = world.LogLines();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kPorts));
    for (const auto& line : lines) {
        EXPECT_TRUE(EndsWith(line, "\tPass")) << line;
    }
    EXPECT_TRUE(world.run().allPassed());
}

INSTANTIATE_TEST_SUITE_P(Groups, FamilyRunTest, testing::ValuesIn(kGroups),
                         [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// A clone product: every bridge is restarted at the end, all through the
// barrier.

TEST(CloneRunTest, TheBridgesOfACloneProductRestartTogetherAndPass) {
    const FamilyGroup& group = kClone921;
    const FlashImages images(group);
    RunStation world(Bridges(kPorts, ChipsOf(group)), "", support::kVirtualClock, images.folder());
    EveryStepWithFirmware(world, group, group.file());
    world.settings().EnCloneProduct = 1;
    world.controls().cloneProductTicked = true;

    EXPECT_EQ(world.Execute(), RunOutcome::Finished);

    for (int n = 1; n <= kPorts; ++n) {
        EXPECT_EQ(Programmed::Of(RunStation::Record(RunStation::PortOf(n))),
                  (Programmed{P, P, P, 1}))
            << BridgeName(n);
        // Each came back from its final restart as a new device.
        const auto log = world.bridge(n).commandLog();
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const auto& r) {
            return r.cdb[0] == 0x3B && r.cdb[1] == 0x0F;
        })) << BridgeName(n);
    }
    EXPECT_EQ(records::ResetBarrierCount.load(), records::ActivePortCount.load());
    EXPECT_EQ(world.LogLines().size(), static_cast<std::size_t>(kPorts));
}

// ---------------------------------------------------------------------------
// One port of twenty fails in its programming.

struct ProgrammingFault {
    std::string name;
    FamilyGroup group;
    std::string faultKeys;  // keys of the faulty bridge's section
    bool clone = false;
    bool firmware = true;  // both updates, else the configuration only
    bool checkFails = false;
};
void PrintTo(const ProgrammingFault& f, std::ostream* out) {
    *out << f.name;
}

// The newest chips' faults with the check off: a fault the check would meet
// first (the ROM state, a failing READ BUFFER) reaches the programming.
const FamilyGroup kNewest = [] {
    FamilyGroup group = kNewest921;
    group.checked = false;
    return group;
}();
const FamilyGroup kNewer =
    Group("Newer632", {12}, [] { return fwmaker::MakeFirmwareFile(12, "6321"); });

const ProgrammingFault kFaults[] = {
    {"AFailingErase", kClone921, "Fault1=DF:1=03 check\n", true},
    // The FF 04 road, its SPI writes refused.
    {"AFailingPiece", kNewer, "Usb3Link=0\nFirmwareLevel=0\nFault1=FF:2=11 check always\n"},
    {"AFailingDownloadPiece", kNewest, "Fault1=3B:1=0E check always\n"},
    {"AFailingReadBack", kNewest, "Fault1=3C check always\n", false, false},
    {"ARestartThatNeverReturns", kClone921, "RestartComeback=never\n", true},
    {"AFinalRestartThatNeverReturns", kClone921, "Fault1=3B:1=0F vanish\n", true},
    {"LeftInTheRomState", kNewest, "Firmware=0\n", false, false},
    {"AForeignFirmware", kNewest921, "FlashImage=foreign.bin\n", false, true, true},
};

class ProgrammingFaultTest : public testing::TestWithParam<ProgrammingFault> {};

TEST_P(ProgrammingFaultTest, ThePortFailsAndTheOtherNineteenPass) {
    constexpr int kFaulty = 7;
    const auto& fault = GetParam();
    const FlashImages images(fault.group);
    RunStation world(Bridges(kPorts, ChipsOf(fault.group, kFaulty, fault.faultKeys)), "",
                     support::kVirtualClock, images.folder());
    EveryStepWithFirmware(world, fault.group, fault.group.file());
    world.settings().EnFWUpdate = fault.firmware ? 1 : 0;
    world.settings().EnCloneProduct = fault.clone ? 1 : 0;
    world.controls().cloneProductTicked = fault.clone;

    EXPECT_EQ(world.Execute(), RunOutcome::Finished);

    const StepState check = fault.group.checked ? P : O;
    const StepState firmware = fault.firmware ? P : O;
    for (int n = 1; n <= kPorts; ++n) {
        const PortRecord record = RunStation::Record(RunStation::PortOf(n));
        if (n == kFaulty) {
            EXPECT_EQ(record.result, -1) << BridgeName(n);
            EXPECT_EQ(record.firmwareCheckState, fault.checkFails ? F : check) << BridgeName(n);
            EXPECT_TRUE(fault.checkFails || record.eepromState == F || record.firmwareState == F)
                << BridgeName(n);
        } else {
            EXPECT_EQ(Programmed::Of(record), (Programmed{check, P, firmware, 1})) << BridgeName(n);
        }
    }
    const auto lines = world.LogLines();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kPorts));
    for (int n = 1; n <= kPorts; ++n) {
        const std::string& line = lines[static_cast<std::size_t>(n - 1)];
        EXPECT_TRUE(EndsWith(line, n == kFaulty ? "\tFail" : "\tPass")) << line;
    }
    EXPECT_EQ(world.host().yieldPassed(), kPorts - 1);
    EXPECT_EQ(records::ResetBarrierCount.load(), records::ActivePortCount.load());
}

INSTANTIATE_TEST_SUITE_P(EachFault, ProgrammingFaultTest, testing::ValuesIn(kFaults),
                         [](const auto& info) { return info.param.name; });

}  // namespace
