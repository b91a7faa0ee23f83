/*
 * Works out which features a batch of bridges supports from the chip types found in it. Each chip
 * type has a row in a table of effects, and ApplyChipType folds the row of one port into a
 * BatchFlags that starts from its defaults. Some flags are assigned, so a later port can overturn
 * an earlier one and the port order matters; others are only raised and stay up. Once the ports
 * have been gone through, PublishBatchFlags copies the result into the station globals.
 */
#include "station/refresh_batch_flags.h"

#include "records/production_settings.h"

namespace station {
namespace {

using E = FlagEffect;

// Lowest revision that sets the flag: 7 clears it, 8 sets it.
constexpr std::uint8_t kStandbyRevisionOf287 = 8;

// Every member keeps its default, so a port of such a type only adds its bit to the mask.
constexpr ChipTypeEffect kNoEffect{};
// The newer configuration tables, with the standby byte.
constexpr ChipTypeEffect kNewerWithStandby{.legacyTablesOnly = E::Clear,
                                           .standbyTimerSupported = E::Set};
constexpr ChipTypeEffect kNewerWithoutStandby{.legacyTablesOnly = E::Clear,
                                              .standbyTimerSupported = E::Clear};
// The standby result depends on the reference chip passed in with this port, not on the row alone.
constexpr ChipTypeEffect kQzt287{.legacyTablesOnly = E::Clear,
                                 .firmwareUpdateAllowed = E::Clear,
                                 .standbyTimerSupported = E::SetFromRevision8};
// Standby is left at Keep, so the flag stays as the earlier ports left it.
constexpr ChipTypeEffect kQzt857{.legacyTablesOnly = E::Clear, .usb3Chip = true};
constexpr ChipTypeEffect kQzt705{.legacyTablesOnly = E::Clear,
                                 .firmwareUpdateAllowed = E::Clear,
                                 .standbyTimerSupported = E::Set};
constexpr ChipTypeEffect kQzt706{
    .legacyTablesOnly = E::Clear, .standbyTimerSupported = E::Set, .oddSize = true};
constexpr ChipTypeEffect kWithStringC{
    .legacyTablesOnly = E::Clear, .usb3Chip = true, .oddSize = true, .stringC = true};
constexpr ChipTypeEffect kWithStringSourceCtl{.legacyTablesOnly = E::Clear,
                                              .usb3Chip = true,
                                              .oddSize = true,
                                              .stringC = true,
                                              .stringSourceCtl = true};
// Differs from kWithStringC only in not raising the odd-size flag.
constexpr ChipTypeEffect kQzt949{.legacyTablesOnly = E::Clear, .usb3Chip = true, .stringC = true};
// The parallel-flash family.
constexpr ChipTypeEffect kQzt413{.type3TableAvailable = E::Set,
                                 .firmwareUpdateAllowed = E::ClearWithEepromOnly,
                                 .standbyTimerSupported = E::Clear};
// The oldest bridges, classed by their status word.
constexpr ChipTypeEffect kLegacy{.type3TableAvailable = E::Clear,
                                 .firmwareUpdateAllowed = E::Clear,
                                 .standbyTimerSupported = E::Clear};

void Apply(std::int32_t& flag, FlagEffect effect, std::uint16_t referenceChip) {
    switch (effect) {
        case E::Keep:
            break;
        case E::Clear:
            flag = 0;
            break;
        case E::Set:
            flag = 1;
            break;
        case E::SetFromRevision8:
            flag = records::RevisionPart(referenceChip) >= kStandbyRevisionOf287 ? 1 : 0;
            break;
        case E::ClearWithEepromOnly:
            // Without the switch the old value stands, so a flag already cleared is not set again.
            flag = records::EEPROMOnly != 0 ? 0 : flag;
            break;
    }
}

// A false effect leaves the flag alone, so one port of a type is enough and the order does not
// matter.
void Raise(std::int32_t& flag, bool raised) {
    flag = raised ? 1 : flag;
}

}  // namespace

// The position is the chip type number, so a row put in or taken out shifts the meaning of those
// after it. Rows missing at the end would compile and act like kNoEffect.
const std::array<ChipTypeEffect, records::kChipTypeCount> kChipTypeEffects = {
    kNoEffect,             // 0
    kNoEffect,             // 1 QZT412
    kNoEffect,             // 2
    kNoEffect,             // 3 QZT412 C1
    kNoEffect,             // 4 QZT416
    kNoEffect,             // 5 QZT416 C0
    kNewerWithStandby,     // 6 QZT416 C3
    kNewerWithStandby,     // 7 QZT416E
    kQzt287,               // 8
    kNewerWithoutStandby,  // 9 QZT628
    kNoEffect,             // 10 QZT629
    kNewerWithoutStandby,  // 11 QZT631
    kNewerWithoutStandby,  // 12 QZT632
    kQzt857,               // 13
    kNoEffect,             // 14 QZT414
    kNewerWithStandby,     // 15 QZT414 A1
    kNewerWithStandby,     // 16 QZT414 A3
    kQzt705,               // 17
    kQzt706,               // 18
    kWithStringC,          // 19 QZT845
    kWithStringC,          // 20 QZT939
    kWithStringSourceCtl,  // 21 QZT921
    kWithStringSourceCtl,  // 22 QZT922
    kWithStringSourceCtl,  // 23 QZT923
    kWithStringSourceCtl,  // 24 QZT925
    kQzt949,               // 25
    kQzt413,               // 26
    kLegacy,               // 27
    kLegacy,               // 28
    kLegacy,               // 29
    kLegacy,               // 30
    kQzt413,               // 31 QZT413B
};

void ApplyChipType(BatchFlags& flags, records::ChipType chipType, std::uint16_t referenceChip) {
    // Guards both the shift and the table index below; a type outside the table changes nothing,
    // not even the mask.
    if (chipType >= records::kChipTypeCount) {
        return;
    }
    // Type 25 sets 0x02000000. A second port of the same type leaves the mask as it is.
    flags.chipTypeMask |= 1u << chipType;
    const ChipTypeEffect& effect = kChipTypeEffects[chipType];
    // Type 27 followed by type 6 ends with standby 1, because the later Set wins; the other way
    // round it ends at 0. Firmware update ends at 0 in both orders, as type 6 keeps it.
    Apply(flags.legacyTablesOnly, effect.legacyTablesOnly, referenceChip);
    Apply(flags.type3TableAvailable, effect.type3TableAvailable, referenceChip);
    Apply(flags.firmwareUpdateAllowed, effect.firmwareUpdateAllowed, referenceChip);
    Apply(flags.standbyTimerSupported, effect.standbyTimerSupported, referenceChip);
    Raise(flags.usb3ChipPresent, effect.usb3Chip);
    Raise(flags.oddSizeSupported, effect.oddSize);
    Raise(flags.stringCSupported, effect.stringC);
    Raise(flags.stringSourceCtlSupported, effect.stringSourceCtl);
}

void PublishBatchFlags(const BatchFlags& flags) {
    records::ChipTypeMask = flags.chipTypeMask;
    records::LegacyTablesOnly = flags.legacyTablesOnly;
    records::Type3TableAvailable = flags.type3TableAvailable;
    records::FirmwareUpdateAllowed = flags.firmwareUpdateAllowed;
    records::StandbyTimerSupported = flags.standbyTimerSupported;
    records::Usb3ChipPresent = flags.usb3ChipPresent;
    records::OddSizeSupported = flags.oddSizeSupported;
    records::StringCSupported = flags.stringCSupported;
    records::StringSourceCtlSupported = flags.stringSourceCtlSupported;
    // ApplyChipType does not touch this flag or the next two: they go out as 0 unless the caller
    // fills them in before publishing.
    records::ParallelFamilyPresent = flags.parallelFamilyPresent;
    records::MixedFamilyBatch = flags.mixedFamilyBatch;
    records::Qzt705FamilyPresent = flags.qzt705FamilyPresent;
}

}  // namespace station
