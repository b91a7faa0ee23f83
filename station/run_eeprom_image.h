#pragma once
// The configuration-memory image a run programs. Before the first worker
// starts, the run applies the chosen table again (its template, layout,
// strings and IDs), then puts in what the table leaves to the run: default
// vendor and product IDs, the index bytes by which the bridge finds its
// strings, the serial number's leading zeros, the identity serial and the
// standby byte.
#include <cstdint>
#include <string>
#include <vector>

#include "records/chip_type.h"
#include "records/production_settings.h"
#include "station/live_values.h"

namespace station {

inline constexpr std::uint16_t kDefaultVendorId = 0x1F3C;
inline constexpr std::size_t kStandbyByteOffset = 45;
inline constexpr const char* kDefaultStringC = "Quazent";

// What the index rules go by: the table in use and the two mapping boxes.
struct EepromRunTable {
    std::int32_t family = 1;         // EepromFamily
    std::int32_t templateIndex = 0;  // of the table in use: 0, 2 or 3
    bool mapToSerialTicked = false;  // StrA2SNChk "Map to S/N"
    bool mapToHddTicked = false;     // StrA2DiskStrChk "Map to HDD String"
    std::string vendorStrText;       // VendorStrEdit
    std::string prodStrText;         // ProdStrEdit
};

// The table change of the settings panel, on settings, with the controls'
// table, boxes and drive-identity texts. Returns the table in use and adds
// the messages the handlers raised to messages.
EepromRunTable ApplyEepromTable(records::ProductionSettings& settings, const LiveControls& controls,
                                std::vector<std::string>& messages);

// The product ID a run gives a bridge when the settings name none: 0x2
// followed by the chip number, read as hexadecimal (0x2416 for chip type 4).
// 0 for a chip type without a numeric chip number.
std::uint16_t DefaultProductId(records::ChipType chipType);

// Everything after the table change, in the order the bridge needs it;
// chipType is the batch's reference chip type.
void ApplyRunEepromRules(records::ProductionSettings& settings, const EepromRunTable& table,
                         records::ChipType chipType);

// The standby byte (image byte 45), when the batch's chips take one.
void ApplyStandbyByte(records::ProductionSettings& settings, records::ChipType chipType);

// Both of the above: the image the run's workers program from.
std::vector<std::string> PrepareRunEepromImage(records::ProductionSettings& settings,
                                               const LiveControls& controls,
                                               records::ChipType chipType);

}  // namespace station
