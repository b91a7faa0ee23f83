/*
 * Builds the left part of panel1 from two constant tables, one for the panel itself and one for
 * the inside of GroupBox1. The other groups are made here as empty frames for other builders to
 * fill. Other code finds these controls by their name strings, so renaming a row compiles but
 * breaks each lookup of the old name.
 */
#include <QLineEdit>

#include "station/window/control_table.h"
#include "station/window/main_form_layout_parts.h"

namespace station::window {
namespace {

using enum ControlKind;

// Panel1's left column and the groups it holds (the groups' own controls
// come from their builders). GroupBox2 and EEVerifyGroup share their place:
// EEPROM Verify starts unticked, so its group starts hidden.
constexpr ControlSpec kSettingsArea[] = {
    {"INILoadBtn", Button, "Load INI", 6, 8, 72, 26},
    {"INISaveBtn", Button, "Save INI", 82, 8, 72, 26},
    {"Label2", Label, "Capacity Check", 6, 42, 150, 16},
    {"CapChkCmbx", ComboBox,
     "Don't Care|80 GB|120 GB|160 GB|250 GB|320 GB|400 GB|500 GB|640 GB|750 GB|1T|1T 5|2T", 6, 60,
     150, 22},
    {"Label1", Label, "FreeSpaceCheck", 6, 90, 150, 16},
    {"FreeSpaceEdit", Edit, "", 6, 108, 150, 22, kReadOnly},
    {"RDCheck", CheckBox, "RD Version", 6, 138, 150, 20},
    {"ProdModalPanel", Label, "ProdModal", 6, 164, 150, 26, kHidden | kFramed | kRed | kBold},
    {"DebugPanel", Panel, "", 6, 196, 150, 104, kHidden},
    {"GroupBox1", Group, "Execution Setting", 162, 4, 214, 296},
    {"GroupBox2", Group, "EEPROM Setting", 382, 4, 470, 296},
    {"EEVerifyGroup", Group, "EEPROM Verify Setting", 382, 4, 470, 296, kHidden},
    {"GroupBox3", Group, "F/W Update", 858, 4, 216, 122},
    {"GroupBox4", Group, "QZ60413 Flash Type", 858, 130, 216, 50, kHidden},
    {"GroupBox5", Group, "Software Copy", 858, 184, 216, 116},
};

// GroupBox1 "Execution Setting".
constexpr ControlSpec kExecutionGroup[] = {
    {"PartitionCheckBox", CheckBox, "Partition", 10, 20, 94, 20},
    {"FormatCheckBox", CheckBox, "Format", 108, 20, 96, 20},
    {"FmtTypeComboBox", ComboBox, "NTFS|FAT32", 10, 44, 94, 22},
    {"FmtSecPerClusCbox", ComboBox, "Default|512|4096|32768", 108, 44, 96, 22, kHidden},
    {"VolumeLabeledEdit", Edit, "Volume Label ", 94, 72, 110, 22},
    {"RWTestCheckBox", CheckBox, "R/WTest", 10, 100, 194, 20},
    {"EEPROMCheckBox", CheckBox, "EEPROM Update", 10, 124, 194, 20},
    {"EEPROMVerifyBox", CheckBox, "EEPROM Verify", 10, 148, 194, 20},
    {"enU3CheckBox", CheckBox, "USB 3.0 Check", 10, 172, 194, 20},
    {"Writetwoflashchk", CheckBox, "Write Two Flashes", 10, 196, 194, 20, kHidden},
    {"cbCloneProduct", CheckBox, "For Clone Firmware Update", 10, 220, 194, 20},
};

}  // namespace

void BuildSettingsArea(QWidget& panel1) {
    // This goes first because it creates GroupBox1, which the next line looks up. The order of a
    // list's entries matters too: DiskFormat is used directly as a position in FmtTypeComboBox, so
    // 0 selects NTFS and 1 FAT32, and reordering them would change what a saved record means.
    BuildControls(panel1, kSettingsArea);
    // Positions here count from the group's corner: a row at x 10 with width 194 ends at 204,
    // inside the group's width of 214.
    BuildControls(Child(panel1, "GroupBox1"), kExecutionGroup);
}

}  // namespace station::window
