#pragma once
// What workers read "live" from the main window: its settings record, a few
// of its controls and a station flag. The run takes one snapshot once its
// preparation is done and hands every worker the same read-only copy, so all
// workers of a run see the values the preparation left, and no worker reads
// a control from its own thread.
#include <string>

#include "records/production_settings.h"

namespace station {

// Control states a step's gate or the run's preparation needs. "Shown" is
// the control's own visible and enabled flags together.
struct LiveControls {
    bool eraseFlashTicked = false;      // cbEraseFlash
    bool hddFwRevCheckShown = true;     // vfHDDFWRevChk
    bool volLabelCheckShown = true;     // vfVolLabelChk
    bool partitionBoxShown = true;      // PartitionCheckBox
    bool formatBoxShown = true;         // FormatCheckBox
    bool rwTestBoxShown = true;         // RWTestCheckBox
    bool swCopyBoxShown = true;         // SWCopyChkBox
    bool folderCompareBoxShown = true;  // enFolderCPChk
    bool strA2DiskStrTicked = false;    // StrA2DiskStrChk, ticked
    bool strA2DiskStrShown = false;     // StrA2DiskStrChk, visible
    bool strA2SnTicked = false;         // StrA2SNChk
    bool cloneProductTicked = false;    // cbCloneProduct
    int formatTypeIndex = 0;            // FmtTypeComboBox: 0 NTFS, 1 FAT32, 2 exFAT
    std::string swImgPathText;          // SwImgPathEdit
    std::string vendorStrText;          // VendorStrEdit
    std::string prodStrText;            // ProdStrEdit
    // The configuration-memory table the run applies again before it
    // programs: EepromFamily (1 standard, 2 QZ60413, 0 a refused mixed
    // batch), the selected position of EEPROMType (-1 none), EnableUSBFirst.
    int eepromFamily = 1;
    int eepromTypeIndex = 0;
    bool enableUsbFirstTicked = false;
};

struct LiveValues {
    records::ProductionSettings settings;  // the main window's record
    LiveControls controls;
    bool isWindows2000 = false;  // the main window's flag, set at start-up
};

// The control states a window shows for these settings before anyone
// touches it: the boxes as the settings have them, every step's box shown,
// the format list on the settings' file system, the type list on TableType.
LiveValues LiveValuesOf(const records::ProductionSettings& settings);

}  // namespace station
