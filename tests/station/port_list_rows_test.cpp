/*
 * Checks the text, colour and totals that the port list shows for a table of port records.
 * BuildPortListRows turns each record into a row of cells, CellStyleOf judges a cell by its
 * finished text alone, and OverallProgress and CountYield sum up over the ports. Options choose
 * the firmware column's source and the speeds, but the free-space display hangs on a global
 * switch. CountYield works on a locked table instead of a plain array and changes the settings it
 * is given.
 */
#include "station/port_list_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/chip_type.h"
#include "records/fixed_text.h"

namespace {

using records::PortRecord;
using records::StepState;
using station::CellStyle;
using station::PortListOptions;
using Ports = std::array<PortRecord, records::kStationPortCount>;
using Cells = std::vector<std::string>;

// The free-space switch is a station global: each test leaves it as it found it.
class PortListRowsTest : public ::testing::Test {
  protected:
    void TearDown() override { records::ResetSettingsGlobals(); }
};

// Both size fields describe one disk: 500107862016 bytes are 476940 whole MB. The unit in the cell
// therefore tells which of the two was shown.
PortRecord Bridge(records::ChipType chipType, std::uint16_t vid, std::uint16_t pid,
                  const char* serial) {
    PortRecord port;
    port.inUse = 1;
    port.isBridge = 1;
    port.chipType = chipType;
    port.vid = vid;
    port.pid = pid;
    records::CopyText(port.serial, serial);
    port.capacityMB = 476940;
    port.freeBytes = 500107862016;
    return port;
}

Ports SampleStation() {
    Ports ports{};
    PortRecord& first = ports[0] = Bridge(records::kQzt857, 0x1F3C, 0x6A21, "ab12c-x");
    first.usb3Link = 1;
    first.hasFirmware = 1;
    records::CopyText(first.firmwareVersion, "1.05a");
    first.verifyState = StepState::Pass;
    first.usb3State = StepState::Pass;
    first.partitionState = StepState::Pass;
    first.formatState = StepState::Fail;
    first.rwState = StepState::Running;
    first.swCopyState = StepState::NotApplicable;
    first.folderCompareState = StepState::Unmatched;
    // The two firmware states differ, so cell 12 reveals which one it was filled from.
    first.firmwareState = StepState::Pass;
    first.firmwareCheckState = StepState::Fail;
    first.eepromState = static_cast<StepState>(7);  // no state: no text

    // Seen by the scan but no recognised bridge: everything but its number is left out.
    ports[1] = Bridge(records::kQzt412, 0x1F3C, 0x6A21, "hidden");
    ports[1].isBridge = 0;
    ports[1].chipType = records::kChipNone;

    ports[4] = Bridge(records::kQzt921, 0x0BDA, 0x0009, "S1");  // a USB 2.0 link
    ports[18] = Bridge(records::kQzt949, 0xABC, 0x1, "");       // link not shown
    ports[18].usb3Link = 1;
    ports[19] = Bridge(records::kQzt416, 0x1F3C, 0x6A21, "z9");
    return ports;
}

TEST_F(PortListRowsTest, EachPortReadsAsTheListShowsIt) {
    const auto rows = station::BuildPortListRows(SampleStation(), {});
    // IDs are padded to four upper-case hex digits and the serial is put in upper case: 0xABC
    // reads 0ABC and ab12c-x reads AB12C-X. The last cell is empty because eepromState 7 has no
    // text.
    EXPECT_EQ(rows[0].cells,
              (Cells{"1", "3.0", "1F3C / 6A21 / AB12C-X", "476940 MB", "1.05a", "Pass", "Pass",
                     "Pass", "Fail", "Running", "N/A", "Unmatched", "Pass", ""}));
    EXPECT_EQ(rows[1].cells, Cells{"2"});
    // No hasFirmware was set for this port, and its version cell reads InCode.
    EXPECT_EQ(rows[4].cells, (Cells{"5", "2.0", "0BDA / 0009 / S1", "476940 MB", "InCode", "", "",
                                    "", "", "", "", "", "", ""}));
    // Port 18 has usb3Link set and port 19 has not, yet both read YES: for these chip types the
    // cell does not tell the link speed.
    EXPECT_EQ(rows[18].cells[1], "YES");
    EXPECT_EQ(rows[18].cells[2], "0ABC / 0001 / ");
    EXPECT_EQ(rows[19].cells[0], "20");
    EXPECT_EQ(rows[19].cells[1], "YES");
    // Indexes count from 0 and the shown numbers from 1, so the row at index 2 holds the single
    // cell "3".
    for (const std::size_t empty : {2u, 3u, 5u, 10u, 17u}) {
        EXPECT_EQ(rows[empty].cells, Cells{std::to_string(empty + 1)});
    }
    for (const std::size_t full : {0u, 4u, 18u, 19u}) {
        EXPECT_EQ(rows[full].cells.size(), station::kPortListColumns);
    }
}

TEST_F(PortListRowsTest, FirmwareColumnFollowsTheCheckSettingAndCapacityTheFreeSpaceCheck) {
    // Set before the rows are built, since this choice reaches the builder through the global and
    // not through the options.
    records::freeSpaceCheckOn = 1;
    const auto rows = station::BuildPortListRows(SampleStation(), {.firmwareCheckColumn = true});
    EXPECT_EQ(rows[0].cells[12], "Fail");
    EXPECT_EQ(rows[0].cells[3], "500107862016 Bytes");
}

struct RwCase {
    StepState state;
    std::string shown;
};

TEST_F(PortListRowsTest, ReadWriteCellCarriesTheSpeedsOfAFinishedTest) {
    // Speeds are rounded to one decimal, read before write: 41.26 and 29.94 give (41.3 29.9). The
    // record holds them in every case here, so their absence from "Running" is the state's doing.
    const RwCase cases[] = {
        {StepState::Pass, "Pass (41.3 29.9)"}, {StepState::Fail, "Fail (41.3 29.9)"},
        {StepState::Running, "Running"},       {StepState::NotApplicable, "N/A"},
        {StepState::Unmatched, "Unmatched"},   {StepState::NotRun, ""},
    };
    for (const RwCase& c : cases) {
        Ports ports{};
        ports[2] = Bridge(records::kQzt416, 1, 2, "s");
        ports[2].rwState = c.state;
        ports[2].readSpeed = 41.26f;
        ports[2].writeSpeed = 29.94f;
        EXPECT_EQ(station::BuildPortListRows(ports, {.showRwPerf = true})[2].cells[9], c.shown);
        EXPECT_EQ(station::BuildPortListRows(ports, {})[2].cells[9],
                  records::StepStateListText(c.state));
    }
}

TEST_F(PortListRowsTest, CellStyleGoesBySubstringFailingFirst) {
    // "PassFail" holds both words and must come out as failed. The match is case-sensitive, which
    // keeps a serial shown in upper case as PASS from colouring its cell.
    const std::pair<const char*, CellStyle> cases[] = {
        {"Fail", CellStyle::Failed},
        {"Fail (41.3 29.9)", CellStyle::Failed},
        {"Unmatched", CellStyle::Failed},
        {"Pass", CellStyle::Passed},
        {"Pass (1.0 2.0)", CellStyle::Passed},
        {"PassFail", CellStyle::Failed},
        {"Running", CellStyle::Plain},
        {"N/A", CellStyle::Plain},
        {"", CellStyle::Plain},
        {"1F3C / 6A21 / PASS", CellStyle::Plain},
        {"pass", CellStyle::Plain},
    };
    for (const auto& [text, style] : cases) {
        EXPECT_EQ(station::CellStyleOf(text), style) << text;
    }
}

TEST_F(PortListRowsTest, OverallProgressAveragesTheBridgesAndNeverPasses100) {
    Ports ports{};
    ports[0] = Bridge(records::kQzt416, 1, 2, "a");
    ports[0].progress = 100;
    ports[3] = Bridge(records::kQzt416, 1, 2, "b");
    ports[3].progress = 10;
    ports[7].progress = 90;  // no bridge: not counted
    // The second argument is the divisor, whatever the table holds: 100 + 10 over 2 gives 55, and
    // over 3 gives 36 with the remainder dropped. A divisor of 0 gives no value instead of a
    // division by zero.
    EXPECT_EQ(station::OverallProgress(ports, 2), 55);
    EXPECT_EQ(station::OverallProgress(ports, 3), 36) << "integer division";
    EXPECT_EQ(station::OverallProgress(ports, 0), std::nullopt);

    // Both firmware steps beside all the others take a port to 110.
    ports[0].progress = 110;
    ports[3].progress = 110;
    // The plain average would be (110 + 110) / 2 = 110, and it is held at 100.
    EXPECT_EQ(station::OverallProgress(ports, 2), 100);
}

TEST_F(PortListRowsTest, AFinishedPortIsCountedOnce) {
    records::PortRecordTable table;
    table.Update(3, [](PortRecord& r) { r.yieldResult = 1; });
    table.Update(7, [](PortRecord& r) { r.yieldResult = -1; });
    table.Update(12, [](PortRecord& r) { r.yieldResult = 1; });
    records::ProductionSettings settings;
    settings.TotalTestCount = 10;
    settings.NumberOfPass = 5;
    EXPECT_EQ(station::YieldText(settings), "5 / 10");

    // Three ports have finished, two of them passing, so 5 of 10 becomes 7 of 13. The second call
    // finds no new result and leaves the counts alone.
    EXPECT_TRUE(station::CountYield(table, settings));
    EXPECT_EQ(settings.TotalTestCount, 13);
    EXPECT_EQ(settings.NumberOfPass, 7);
    EXPECT_FALSE(station::CountYield(table, settings)) << "already counted";
    EXPECT_EQ(station::YieldText(settings), "7 / 13");

    // A new result on a port counted before is counted again: the total rises to 14 while the
    // passes stay at 7.
    table.Update(3, [](PortRecord& r) { r.yieldResult = -1; });  // the port's next run
    EXPECT_TRUE(station::CountYield(table, settings));
    EXPECT_EQ(station::YieldText(settings), "7 / 14");
}

}  // namespace
