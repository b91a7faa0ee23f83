#pragma once
// The station-wide switches and batch flags as a run found them. The window
// thread may set the atomics of records/production_settings.h at any time (a
// settings load, a device refresh); the run copies them all once its
// preparation is done, and its workers read that copy only, so every port of
// a run goes by the same values however the atomics move meanwhile.
//
// The fields are named after the globals they copy.
#include <cstdint>

#include "records/production_settings.h"

namespace station {

struct StationSwitches {
    // Loaded from the settings file.
    std::uint8_t ParallelFlashType = records::kParallelFlashTypeNone;
    std::int32_t EEPROMOnly = 0;
    std::int32_t QZT705WDHDD = 0;
    std::int32_t QZT705REU = 0;
    std::int32_t EnOver2TBMulLun = 0;
    std::int32_t EnMultiSec = 0;
    std::int32_t QZ845PWMode = 0;
    std::int32_t MPSafeRemove = 0;
    std::int32_t MPPassLabel = 0;
    std::int32_t MPEEPROMToLog = 0;
    std::int32_t MPEEPROMAtHDD = 0;
    std::int32_t MPSnAToZ = 0;
    std::int32_t MPHalvoryCustomer = 0;
    std::int32_t EnQZR921StandbyTime = 0;
    bool freeSpaceCheckOn = false;
    // The main window's station settings.
    std::int32_t MPDevCount = 0;
    std::int32_t ShowRWPerf = 0;
    std::int32_t SupportODD = 0;
    std::int32_t MPAutorun = 0;
    std::int32_t CheckMaxSn = 0;
    // The batch flags of the last device refresh.
    std::int32_t ParallelFamilyPresent = 0;
    std::int32_t MixedFamilyBatch = 0;
    std::int32_t Qzt705FamilyPresent = 0;
    std::int32_t AutoRunReady = 0;
    std::int32_t StandbyTimerSupported = 0;
    std::int32_t StringCSupported = 0;
    std::uint32_t ChipTypeMask = 0;
    std::uint16_t ReferenceChip = 0;
    std::int32_t Usb3ChipPresent = 0;
    std::int32_t LegacyTablesOnly = 0;
    std::int32_t Type3TableAvailable = 0;
    std::int32_t FirmwareUpdateAllowed = 0;
    std::int32_t OddSizeSupported = 0;
    std::int32_t StringSourceCtlSupported = 0;
};

// Every switch and flag, read now.
StationSwitches TakeStationSwitches();

}  // namespace station
