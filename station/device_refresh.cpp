/*
 * Rebuilds the station's picture of the attached bridges and returns a view for the window to
 * apply, so no control is touched here. RefreshDevices scans the devices, then the ports, and ends
 * in one of three views: no devices, none recognised, or full. The full path settles the EEPROM
 * family first, because later steps read the flags and memory it changes. The batch flags are
 * published only once they are complete. Whether START or autorun is offered is decided last, from
 * the count, capacity and firmware checks together.
 */
#include "station/device_refresh.h"

#include <bit>
#include <mutex>
#include <string_view>

#include "bridge/firmware_file_check.h"
#include "bridge/usb_topology.h"
#include "platform/platform.h"
#include "records/fixed_text.h"
#include "records/run_locks.h"
#include "station/port_bridge_device.h"
#include "station/refresh_batch_flags.h"
#include "station/refresh_eeprom_type_list.h"
#include "station/refresh_port_scan.h"
#include "station/run_messages.h"
#include "station/station_lifecycle.h"

namespace station {
namespace {

using records::ProductionSettings;

inline constexpr std::string_view kMixedFamilyText =
    "Not Support interleave QZ413 & Non-QZ413 EEPROM Batch Operation!";
inline constexpr std::string_view kMixedFamilyCaption = "Message";
inline constexpr std::string_view kCapacityText = "Check the Capacity check setting!!";

inline constexpr std::uint16_t kRevisionPartMask = 0xFF00;
// Bit 0 is masked out before the types are counted, so a port that sets only that bit does not
// make a batch mixed.
inline constexpr std::uint32_t kChipTypeBits = ~1u;  // bits 1 to 31: the chip types present
inline constexpr std::string_view kRevisionUnset = "0000";

// Both barrier counters change only under the reset lock, and its waiters
// are told.
void SetActivePortCount(std::int32_t count) {
    // Both counters change within one hold of the lock, so a waiter that wakes under it cannot see
    // one new and one old.
    std::lock_guard<std::mutex> hold(records::PortResetLock);
    records::ActivePortCount = count;
    records::ResetBarrierCount = count;
    records::ResetBarrierChanged.notify_all();
}

// No bridge at all: the flags of the settings the window offers are off;
// the others, EepromFamily and the controls keep what the last batch gave.
RefreshView NoDevicesView() {
    records::LegacyTablesOnly = 0;
    records::FirmwareUpdateAllowed = 0;
    records::StandbyTimerSupported = 0;
    records::OddSizeSupported = 0;
    records::StringCSupported = 0;
    records::AutoRunReady = 0;
    // The barrier has to drop to zero here as well, or waiters would go on counting ports from the
    // previous scan.
    SetActivePortCount(0);
    RefreshView view;
    view.stage = RefreshStage::NoDevices;
    view.safeRemoveGreen = true;
    view.statusLabelHidden = records::MPSafeRemove == 0;
    view.portImages.fill(kPortImageNoBridge);
    return view;
}

// The part of the view shared by both outcomes that found devices. The stage keeps its NoDevices
// default, so each caller must set its own.
RefreshView ScannedView(const PortScan& scan, int bridgeDevices) {
    RefreshView view;
    view.bridgeDevices = bridgeDevices;
    view.recognisedCount = scan.recognisedCount;
    view.portImages = scan.portImages;
    view.safeRemoveGreen = false;
    view.statusLabelHidden = true;
    return view;
}

// The parallel-flash family keeps its configuration its own way; mixed with
// other chips its configuration update is refused for the batch.
void ApplyFamily(PortScan& scan, RefreshView& view, RefreshMemory& memory, int& typeIndex,
                 const RefreshControls& controls) {
    // With no family chip typeIndex stays as the caller set it, and the type-3 table flag is left
    // as the scan gave it.
    if (scan.family == 0) {
        memory.eepromFamily = kEepromFamilyStandard;
        return;
    }
    scan.flags.parallelFamilyPresent = 1;
    view.parallelFamily = true;
    // Any other chip beside the family refuses the EEPROM side only: the message is shown, but the
    // refresh goes on and START is not blocked by this.
    if (scan.other != 0) {
        scan.flags.mixedFamilyBatch = 1;
        view.mixedFamilyRefused = true;
        memory.eepromFamily = kEepromFamilyRefused;
        ShowUnownedMessage(kMixedFamilyText, kMixedFamilyCaption);
    } else {
        view.string3EditEnabled = true;
        memory.eepromFamily = kEepromFamilyParallel;
    }
    // Applies to a refused mix too. The type list is chosen from this flag, so it must be set
    // before ApplyTypeList runs.
    scan.flags.type3TableAvailable = 1;
    typeIndex = EntryOrNone(kSecondEntry, controls.eepromTypeCount);
}

// A negative StandbyTimer hides the edit even on chips that support it; 0 is a valid value and
// shows as "0".
void ShowTimerEdit(RefreshView& view, bool supported, const ProductionSettings& settings) {
    view.timerEditShown = supported && settings.StandbyTimer >= 0;
    view.timerEditText = view.timerEditShown ? std::to_string(settings.StandbyTimer) : "";
}

// MPDevCount unmet refuses the batch silently; a disk outside the capacity
// tolerance says so.
bool CountAndCapacityReady(const PortScan& scan) {
    const std::int32_t expected = records::MPDevCount;
    // An expected count of 0 turns the check off. With 4 expected and 3 recognised the batch is
    // refused here, before the capacity message could appear.
    if (expected != 0 && expected != scan.recognisedCount) {
        return false;
    }
    if (scan.capacityFailed) {
        ShowPlainMessage(kCapacityText);
        return false;
    }
    return true;
}

// The group needs at most one chip type in the batch. A mask of binary 0110 counts two types and
// is refused; 0101 loses bit 0, counts one and passes.
bool FirmwareGroupOffered(const BatchFlags& flags) {
    return flags.firmwareUpdateAllowed != 0 &&
           std::popcount(flags.chipTypeMask & kChipTypeBits) <= 1;
}

// The firmware group of a batch of one chip type; false when the named
// firmware file does not suit the batch's reference chip.
bool ShowFirmwareGroup(RefreshView& view, const PortScan& scan, const RefreshControls& controls,
                       const ProductionSettings& settings) {
    const bool parallel = scan.flags.parallelFamilyPresent != 0;
    bool ready = true;
    view.fwGroupShown = true;
    const bool firmwareTicked = controls.fwUpdateTicked || controls.fwCheckTicked;
    view.loadFwEnabled = firmwareTicked;
    view.flashTypeGroupShown = firmwareTicked && parallel;
    // The file is examined only when a firmware box is ticked and a name is set, so an empty name
    // never blocks START. A mismatch clears ready, yet the rest of the group is still filled in.
    if (firmwareTicked && !records::FieldText(settings.FwFileName).empty() &&
        bridge::CheckFirmwareFile(settings.FwFileName, scan.referenceChip) == 0) {
        ready = false;
        ShowPlainMessage(kFirmwareFileText);
    }
    // A refused mixed batch has just unticked the EEPROM box.
    if (controls.eepromUpdateTicked && !view.mixedFamilyRefused) {
        view.flashTypeGroupShown = parallel;
    }
    // Replaces the timer state FullView set earlier, because here the parallel family also gets
    // the edit without the standby timer flag.
    ShowTimerEdit(view, parallel || scan.flags.standbyTimerSupported != 0, settings);
    return ready;
}

bool ApplyFirmwareGroup(RefreshView& view, const PortScan& scan, const RefreshControls& controls,
                        const ProductionSettings& settings) {
    // A batch that is not offered the group returns true: lacking a firmware update is no reason
    // to refuse START.
    if (FirmwareGroupOffered(scan.flags)) {
        return ShowFirmwareGroup(view, scan, controls, settings);
    }
    view.fwGroupShown = false;
    view.fwUpdateForcedOff = true;
    return true;
}

void ApplyChipControls(RefreshView& view, const PortScan& scan,
                       const ProductionSettings& settings) {
    view.usb3Shown = scan.flags.usb3ChipPresent != 0;
    if (view.usb3Shown) {
        // Only the first four characters count: "0000" hides the edit, while "0100" or an empty
        // field shows it. Without a USB 3.0 chip the value stays unset, so the window leaves the
        // edit alone.
        view.revisionEditShown =
            records::FieldText(settings.ProductRevsion).substr(0, kRevisionUnset.size()) !=
            kRevisionUnset;
        view.usb3AllLinks = scan.allUsb3Links;
    }
    view.oddSizeEditShown = scan.flags.oddSizeSupported != 0 && settings.ODDSize > 0;
    view.stringCSupported = scan.flags.stringCSupported != 0;
    view.stringSourceCtlShown = scan.flags.stringSourceCtlSupported != 0;
    view.diskOpsEnabled = !scan.diskOpsRefused;
}

// Autorun and the START button exclude each other: a ready batch sets AutoRunReady when MPAutorun
// is on and enables the button otherwise. A batch that is not ready gets neither.
void ApplyStartReadiness(RefreshView& view, bool ready) {
    view.refreshReady = ready;
    const bool autorun = records::MPAutorun != 0;
    records::AutoRunReady = autorun && ready ? 1 : 0;
    view.startEnabled = !autorun && ready;
}

void ApplyTypeList(RefreshView& view, RefreshMemory& memory, std::int32_t familyBefore,
                   int typeIndex, const BatchFlags& flags) {
    view.eepromTypeShown = true;
    // By now memory holds this batch's family, so the previous one has to be passed separately.
    EepromTypeList list = ChooseEepromTypeList(memory, familyBefore, typeIndex,
                                               flags.type3TableAvailable, flags.legacyTablesOnly);
    view.eepromTypeItems = std::move(list.items);
    view.eepromTypeIndex = list.index;
}

RefreshView FullView(PortScan& scan, int bridgeDevices, records::ProductionSettings& settings,
                     const RefreshControls& controls, RefreshMemory& memory) {
    RefreshView view = ScannedView(scan, bridgeDevices);
    view.stage = RefreshStage::Full;
    // Must be taken before ApplyFamily, which overwrites the remembered family.
    const std::int32_t familyBefore = memory.eepromFamily;
    int typeIndex = EntryOrNone(kThirdEntry, controls.eepromTypeCount);
    ApplyFamily(scan, view, memory, typeIndex, controls);
    scan.flags.qzt705FamilyPresent = scan.qzt705Family != 0 ? 1 : 0;
    ShowTimerEdit(view, scan.flags.standbyTimerSupported != 0, settings);
    ApplyTypeList(view, memory, familyBefore, typeIndex, scan.flags);
    bool ready = CountAndCapacityReady(scan);
    // The call stands left of && on purpose: with ready first, a failed count or capacity check
    // would skip it and leave the firmware fields of the view unset.
    ready = ApplyFirmwareGroup(view, scan, controls, settings) && ready;
    ApplyChipControls(view, scan, settings);
    // Comes after ApplyFamily and the 705 flag, which still change the flags; publishing earlier
    // would give other code an incomplete set.
    PublishBatchFlags(scan.flags);
    ApplyStartReadiness(view, ready);
    return view;
}

// Devices, but none of them a recognised bridge: START stays off and the
// controls keep what the last batch gave them.
RefreshView NoneRecognisedView(const PortScan& scan, int bridgeDevices) {
    PublishBatchFlags(scan.flags);
    records::AutoRunReady = 0;
    RefreshView view = ScannedView(scan, bridgeDevices);
    view.stage = RefreshStage::NoneRecognised;
    return view;
}

}  // namespace

RefreshView RefreshDevices(records::ProductionSettings& settings, const RefreshControls& controls,
                           RefreshMemory& memory) {
    const int bridgeDevices = bridge::ScanDevices(records::SupportODD);
    if (bridgeDevices == 0) {
        return NoDevicesView();
    }
    PortScanOptions options;
    options.bridgeDevices = bridgeDevices;
    // The clone box switches the capacity check off, as does a Capacity of 0.
    options.capacityChecked = settings.Capacity != 0 && !controls.cloneProductTicked;
    // Only the high byte of the last reference chip goes into the scan, so 0x2345 is passed as
    // 0x2300. The scan's own result then replaces the global.
    options.referenceChip = records::ReferenceChip & kRevisionPartMask;
    PortScan scan = ScanPorts(options, settings);
    records::ReferenceChip = scan.referenceChip;
    SetActivePortCount(scan.recognisedCount);
    // Also true when no port is occupied, since 0 equals 0. A family chip always takes the full
    // path, whatever the other counts are.
    if (scan.family == 0 && scan.unrecognised == scan.occupied) {
        return NoneRecognisedView(scan, bridgeDevices);
    }
    return FullView(scan, bridgeDevices, settings, controls, memory);
}

}  // namespace station
