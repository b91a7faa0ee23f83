#pragma once
// The configuration-memory type list (EEPROMType) after a device refresh:
// which entries it offers and which one is selected.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "station/device_refresh.h"

namespace station {

inline constexpr std::int32_t kEepromFamilyRefused = 0;
inline constexpr std::int32_t kEepromFamilyStandard = 1;
inline constexpr std::int32_t kEepromFamilyParallel = 2;

// The entries the refresh selects: the third for a standard batch, the
// second for the parallel-flash family.
inline constexpr int kSecondEntry = 1;
inline constexpr int kThirdEntry = 2;

struct EepromTypeList {
    std::optional<std::vector<std::string>> items;  // set when the list is rebuilt
    int index = -1;                                 // -1: nothing selected
};

// Position `entry` of a list of `count` entries; -1 when it has no such entry.
constexpr int EntryOrNone(int entry, int count) {
    return entry >= 0 && entry < count ? entry : -1;
}

// The list for the batch. index: the selection the refresh made on the list
// as it stands; familyBefore: EepromFamily before this refresh. Moves the
// memory's table-list key on (2 x Type3TableAvailable + LegacyTablesOnly).
EepromTypeList ChooseEepromTypeList(RefreshMemory& memory, std::int32_t familyBefore, int index,
                                    std::int32_t type3TableAvailable,
                                    std::int32_t legacyTablesOnly);

}  // namespace station
