/*
 * Copies the station's global atomics into a plain struct that can be read without further loads.
 * TakeStationSwitches starts from the struct's defaults and runs three helpers, one for each group
 * of fields in the header; they write different fields, so their order does not matter. Each
 * global is loaded once and by itself, so a value changed between two loads is seen by the later
 * one only.
 */
#include "station/station_switches.h"

namespace station {
namespace {

// A switch added to this group needs a field in StationSwitches and a load here; without the load
// the field keeps its default and the run never sees the setting.
void TakeSettingsSwitches(StationSwitches& s) {
    s.ParallelFlashType = records::ParallelFlashType.load();
    s.EEPROMOnly = records::EEPROMOnly.load();
    s.QZT705WDHDD = records::QZT705WDHDD.load();
    s.QZT705REU = records::QZT705REU.load();
    s.EnOver2TBMulLun = records::EnOver2TBMulLun.load();
    s.EnMultiSec = records::EnMultiSec.load();
    s.QZ845PWMode = records::QZ845PWMode.load();
    s.MPSafeRemove = records::MPSafeRemove.load();
    s.MPPassLabel = records::MPPassLabel.load();
    s.MPEEPROMToLog = records::MPEEPROMToLog.load();
    s.MPEEPROMAtHDD = records::MPEEPROMAtHDD.load();
    s.MPSnAToZ = records::MPSnAToZ.load();
    s.MPHalvoryCustomer = records::MPHalvoryCustomer.load();
    s.EnQZR921StandbyTime = records::EnQZR921StandbyTime.load();
    // The one switch turned into a bool: 0 is off and any other number is on.
    s.freeSpaceCheckOn = records::freeSpaceCheckOn.load() != 0;
}

void TakeWindowSwitches(StationSwitches& s) {
    s.MPDevCount = records::MPDevCount.load();
    s.ShowRWPerf = records::ShowRWPerf.load();
    s.SupportODD = records::SupportODD.load();
    s.MPAutorun = records::MPAutorun.load();
    s.CheckMaxSn = records::CheckMaxSn.load();
}

// These values describe a whole batch together, so the copy belongs after the device refresh that
// sets them; taken earlier, it would hold the flags of the batch before.
void TakeBatchFlags(StationSwitches& s) {
    s.ParallelFamilyPresent = records::ParallelFamilyPresent.load();
    s.MixedFamilyBatch = records::MixedFamilyBatch.load();
    s.Qzt705FamilyPresent = records::Qzt705FamilyPresent.load();
    s.AutoRunReady = records::AutoRunReady.load();
    s.StandbyTimerSupported = records::StandbyTimerSupported.load();
    s.StringCSupported = records::StringCSupported.load();
    s.ChipTypeMask = records::ChipTypeMask.load();
    s.ReferenceChip = records::ReferenceChip.load();
    s.Usb3ChipPresent = records::Usb3ChipPresent.load();
    s.LegacyTablesOnly = records::LegacyTablesOnly.load();
    s.Type3TableAvailable = records::Type3TableAvailable.load();
    s.FirmwareUpdateAllowed = records::FirmwareUpdateAllowed.load();
    s.OddSizeSupported = records::OddSizeSupported.load();
    s.StringSourceCtlSupported = records::StringSourceCtlSupported.load();
}

}  // namespace

StationSwitches TakeStationSwitches() {
    StationSwitches switches;
    TakeSettingsSwitches(switches);
    TakeWindowSwitches(switches);
    TakeBatchFlags(switches);
    return switches;
}

}  // namespace station
