#pragma once
// The device refresh: the station's picture of what is plugged in, and what
// the main window shows of it. Qt-free: the window applies the view.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/port_record.h"
#include "records/production_settings.h"

namespace station {

// A firmware file whose chip number is not the batch's: the refresh and the
// firmware boxes refuse START with it.
inline constexpr std::string_view kFirmwareFileText = "Firmware File not support all chips!";

// What the refresh reads of the window when it starts.
struct RefreshControls {
    bool cloneProductTicked = false;  // cbCloneProduct
    bool fwUpdateTicked = false;      // FWUpdateCheckBox
    bool fwCheckTicked = false;       // FWCheckBox
    bool eepromUpdateTicked = false;  // EEPROMCheckBox
    int eepromTypeIndex = -1;         // EEPROMType: selected position, -1 none
    int eepromTypeCount = 3;          // EEPROMType: entries now
};

// The window's memory between refreshes: tableListKey (previous, current)
// and EepromFamily (1 standard, 2 QZ60413 family, 0 a refused mixed batch).
struct RefreshMemory {
    std::int32_t previousTableListKey = 0;
    std::int32_t currentTableListKey = 0;
    std::int32_t eepromFamily = 1;
};

enum class RefreshStage {
    NoDevices,       // the scan found no bridge device: only the NoDevices fields apply
    NoneRecognised,  // devices, none recognised: START off, other controls as they were
    Full,            // every field applies
};

// What the window shows after the refresh. Fields apply as their stage says.
struct RefreshView {
    RefreshStage stage = RefreshStage::NoDevices;
    int bridgeDevices = 0;
    std::int32_t recognisedCount = 0;
    std::array<int, records::kStationPortCount> portImages{};  // 0 / 1 per tree node
    bool refreshReady = false;  // every check passed (capacity, count, firmware file)
    bool startEnabled = false;  // ExecuteBtn after the refresh (never with MPAutorun)
    // Every stage:
    bool safeRemoveGreen = false;   // SafeRmBtn caption green (no device) or window text
    bool statusLabelHidden = true;  // StatusLabel hidden (NoDevices: unless MPSafeRemove)
    bool usb3Shown = false;         // USB3Panel and enU3CheckBox shown
    // Full:
    bool usb3AllLinks = false;              // USB3Panel "USB 3.0" blue, else "USB 2.0" red
    std::optional<bool> revisionEditShown;  // set only when a USB 3.0 chip is present
    bool parallelFamily = false;      // EEPROMType and EnableUSBFirst hidden, then EEPROMType shown
    bool mixedFamilyRefused = false;  // GroupBox2 hidden, EEPROMCheckBox unticked and disabled
    bool string3EditEnabled = false;  // set String3Edit enabled (family batch only)
    bool eepromTypeShown = true;
    std::optional<std::vector<std::string>> eepromTypeItems;  // the list rebuilt with these
    int eepromTypeIndex = -1;  // selection afterwards (-1 none); the list stays disabled
    bool timerEditShown = false;
    std::string timerEditText;                // decimal StandbyTimer when shown
    bool fwGroupShown = false;                // GroupBox3
    bool fwUpdateForcedOff = false;           // FWUpdateCheckBox unticked by the refresh
    std::optional<bool> loadFwEnabled;        // LoadFWButton and FwFileNameEdit
    std::optional<bool> flashTypeGroupShown;  // GroupBox4
    bool oddSizeEditShown = false;
    bool stringCSupported = false;  // third string shown (StrA2DiskStrChk ticked, disabled; ...)
    bool stringSourceCtlShown = false;  // ManuProdSosctlchk and InquirySosctlchk
    bool diskOpsEnabled = true;         // partition .. capacity list (off with chip types 21-24)
};

// The device refresh: scans the ports and bridges, fills the port records,
// recomputes the batch flags (records/production_settings.h globals,
// ActivePortCount, ResetBarrierCount, AutoRunReady) and says what the
// window shows. Its message boxes go through platform::current().dialogs()
// as they occur. FreeSpace 0 in `settings` takes the first recognised
// port's free bytes. UI thread only; never re-entered (the window guards).
RefreshView RefreshDevices(records::ProductionSettings& settings, const RefreshControls& controls,
                           RefreshMemory& memory);

}  // namespace station
