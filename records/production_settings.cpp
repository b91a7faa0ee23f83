/*
 * Holds the process-wide settings and batch flags as atomics, so that one thread can read a value
 * while another writes it. ResetSettingsGlobals puts them back to their start values by two
 * routes: a pointer table covers the signed 32-bit ones, and the four of other types are assigned
 * by name. A global added here needs a place in one of the two, or it keeps its value across a
 * reset.
 */
#include "records/production_settings.h"

namespace records {

// Starts at 0xFF because 0 is already a flash type, ATMEL.
std::atomic<std::uint8_t> ParallelFlashType{kParallelFlashTypeNone};
std::atomic<std::int32_t> EEPROMOnly{0};
std::atomic<std::int32_t> QZT705WDHDD{0};
std::atomic<std::int32_t> QZT705REU{0};
std::atomic<std::int32_t> EnOver2TBMulLun{0};
std::atomic<std::int32_t> EnMultiSec{0};
std::atomic<std::int32_t> QZ845PWMode{0};
std::atomic<std::int32_t> MPSafeRemove{0};
std::atomic<std::int32_t> MPPassLabel{0};
std::atomic<std::int32_t> MPEEPROMToLog{0};
std::atomic<std::int32_t> MPEEPROMAtHDD{0};
std::atomic<std::int32_t> MPSnAToZ{0};
std::atomic<std::int32_t> MPHalvoryCustomer{0};
std::atomic<std::int32_t> EnQZR921StandbyTime{0};
std::atomic<std::uint8_t> freeSpaceCheckOn{0};

std::atomic<std::int32_t> MPDevCount{0};
std::atomic<std::int32_t> ShowRWPerf{0};
std::atomic<std::int32_t> SupportODD{0};
std::atomic<std::int32_t> MPAutorun{0};
std::atomic<std::int32_t> CheckMaxSn{0};

std::atomic<std::int32_t> ParallelFamilyPresent{0};
std::atomic<std::int32_t> MixedFamilyBatch{0};
std::atomic<std::int32_t> Qzt705FamilyPresent{0};
std::atomic<std::int32_t> AutoRunReady{0};
std::atomic<std::int32_t> StandbyTimerSupported{0};
std::atomic<std::int32_t> StringCSupported{0};
// Unsigned, so that bit 31 is an ordinary bit: chip types 26 and 31 together give 0x84000000.
std::atomic<std::uint32_t> ChipTypeMask{0};
std::atomic<std::uint16_t> ReferenceChip{0};
std::atomic<std::int32_t> Usb3ChipPresent{0};
std::atomic<std::int32_t> LegacyTablesOnly{0};
std::atomic<std::int32_t> Type3TableAvailable{0};
std::atomic<std::int32_t> FirmwareUpdateAllowed{0};
std::atomic<std::int32_t> OddSizeSupported{0};
std::atomic<std::int32_t> StringSourceCtlSupported{0};

namespace {

// Every 32-bit global; all of them start at 0.
std::atomic<std::int32_t>* const kInt32Globals[] = {
    &EEPROMOnly,
    &QZT705WDHDD,
    &QZT705REU,
    &EnOver2TBMulLun,
    &EnMultiSec,
    &QZ845PWMode,
    &MPSafeRemove,
    &MPPassLabel,
    &MPEEPROMToLog,
    &MPEEPROMAtHDD,
    &MPSnAToZ,
    &MPHalvoryCustomer,
    &EnQZR921StandbyTime,
    &MPDevCount,
    &ShowRWPerf,
    &SupportODD,
    &MPAutorun,
    &CheckMaxSn,
    &ParallelFamilyPresent,
    &MixedFamilyBatch,
    &Qzt705FamilyPresent,
    &AutoRunReady,
    &StandbyTimerSupported,
    &StringCSupported,
    &Usb3ChipPresent,
    &LegacyTablesOnly,
    &Type3TableAvailable,
    &FirmwareUpdateAllowed,
    &OddSizeSupported,
    &StringSourceCtlSupported,
};

}  // namespace

// Each store is atomic by itself, but the reset as a whole is not: a thread reading several
// globals meanwhile can see old and new values mixed.
void ResetSettingsGlobals() {
    for (std::atomic<std::int32_t>* global : kInt32Globals) {
        global->store(0);
    }
    ParallelFlashType = kParallelFlashTypeNone;
    freeSpaceCheckOn = 0;
    ChipTypeMask = 0;
    ReferenceChip = 0;
}

}  // namespace records
