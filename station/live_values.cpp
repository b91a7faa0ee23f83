/*
 * Derives a snapshot from a settings record alone: the record is copied whole, and controls not
 * set from it keep their member defaults.
 */
#include "station/live_values.h"

#include <algorithm>

#include "bridge/eeprom_editing.h"
#include "records/fixed_text.h"

namespace station {

LiveValues LiveValuesOf(const records::ProductionSettings& settings) {
    LiveValues live;
    live.settings = settings;
    LiveControls& c = live.controls;
    c.formatTypeIndex = settings.DiskFormat;
    c.swImgPathText = std::string(records::FieldText(settings.SwImgPath));
    c.cloneProductTicked = settings.EnCloneProduct != 0;
    c.strA2DiskStrTicked = settings.MapToHDName != 0;
    c.strA2DiskStrShown = c.strA2DiskStrTicked;
    // TableType 1 selects position 0, and 0 gives -1, no selection.
    c.eepromTypeIndex = settings.TableType - 1;
    if (c.strA2DiskStrTicked) {
        const std::string_view stringA = records::FieldText(settings.StringA);
        c.vendorStrText = std::string(stringA.substr(0, bridge::kHddVendorChars));
        // substr throws when its start lies beyond the end, so min caps it; a short StringA leaves
        // prodStrText empty.
        c.prodStrText = std::string(stringA.substr(
            std::min(stringA.size(), bridge::kHddVendorChars), bridge::kHddProductChars));
    }
    return live;
}

}  // namespace station
