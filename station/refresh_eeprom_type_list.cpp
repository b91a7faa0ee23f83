#include "station/refresh_eeprom_type_list.h"

namespace station {
namespace {

// The list's entries differ by family: the parallel-flash family has its own
// two, every other batch (a refused mixed one too) the standard ones.
bool HasFamilyEntries(std::int32_t family) {
    return family == kEepromFamilyParallel;
}

EepromTypeList FamilyList(int index) {
    return {std::vector<std::string>{"Normal", "Type 3"}, index == kSecondEntry ? kSecondEntry : 0};
}

// Without Type3TableAvailable the list has two entries, and the third entry
// the refresh selects is none: the selection stays -1 rather than pick an
// entry the batch did not choose.
EepromTypeList StandardList(std::int32_t type3TableAvailable) {
    std::vector<std::string> items = {"Type 1", "Type 2"};
    if (type3TableAvailable != 0) {
        items.emplace_back("Type 3");
    }
    const int count = static_cast<int>(items.size());
    return {std::move(items), EntryOrNone(kThirdEntry, count)};
}

}  // namespace

EepromTypeList ChooseEepromTypeList(RefreshMemory& memory, std::int32_t familyBefore, int index,
                                    std::int32_t type3TableAvailable,
                                    std::int32_t legacyTablesOnly) {
    memory.previousTableListKey = memory.currentTableListKey;
    memory.currentTableListKey = 2 * type3TableAvailable + legacyTablesOnly;
    // The key alone does not tell the families apart, so a change of family
    // rebuilds the list too: otherwise a family batch after a standard one
    // with the same key would keep the standard entries.
    const bool familyChanged =
        HasFamilyEntries(memory.eepromFamily) != HasFamilyEntries(familyBefore);
    if (memory.previousTableListKey == memory.currentTableListKey && !familyChanged) {
        return {std::nullopt, index};
    }
    return HasFamilyEntries(memory.eepromFamily) ? FamilyList(index)
                                                 : StandardList(type3TableAvailable);
}

}  // namespace station
