#pragma once
// The batch flags the device refresh derives from the chip types of the
// ports tied to a bridge, while it goes through them, and their publication
// as the station globals (records/production_settings.h).
#include <array>
#include <cstdint>

#include "records/chip_type.h"

namespace station {

struct BatchFlags {
    std::uint32_t chipTypeMask = 0;
    std::int32_t legacyTablesOnly = 1;
    std::int32_t type3TableAvailable = 1;
    std::int32_t firmwareUpdateAllowed = 1;
    std::int32_t standbyTimerSupported = 1;
    std::int32_t usb3ChipPresent = 0;
    std::int32_t oddSizeSupported = 0;
    std::int32_t stringCSupported = 0;
    std::int32_t stringSourceCtlSupported = 0;
    std::int32_t parallelFamilyPresent = 0;
    std::int32_t mixedFamilyBatch = 0;
    std::int32_t qzt705FamilyPresent = 0;
};

// What one port of a chip type does to a flag that is assigned, not only raised.
enum class FlagEffect : std::uint8_t {
    Keep,
    Clear,
    Set,
    SetFromRevision8,     // set when the reference chip's revision is 8 or more, else cleared
    ClearWithEepromOnly,  // cleared when the switch EEPROMOnly is set, else kept
};

struct ChipTypeEffect {
    FlagEffect legacyTablesOnly = FlagEffect::Keep;
    FlagEffect type3TableAvailable = FlagEffect::Keep;
    FlagEffect firmwareUpdateAllowed = FlagEffect::Keep;
    FlagEffect standbyTimerSupported = FlagEffect::Keep;
    // Flags a port of the type raises; none clears them.
    bool usb3Chip = false;
    bool oddSize = false;
    bool stringC = false;
    bool stringSourceCtl = false;

    friend bool operator==(const ChipTypeEffect&, const ChipTypeEffect&) = default;
};

// Row n: the effect of a port of chip type n.
extern const std::array<ChipTypeEffect, records::kChipTypeCount> kChipTypeEffects;

// One port tied to a bridge: its chip type's bit in the mask and its row's
// effect. referenceChip: the batch's reference chip and revision as set so far.
void ApplyChipType(BatchFlags& flags, records::ChipType chipType, std::uint16_t referenceChip);

// The flags as the refresh found them, into the station globals.
void PublishBatchFlags(const BatchFlags& flags);

}  // namespace station
